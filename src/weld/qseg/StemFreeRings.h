#pragma once
// Rings a stem search found nothing to cut in, noted by their pieces bit for bit (ends, control
// point, line and degenerate marks, in ring order). The search reads nothing but a ring's own
// pieces, so a ring made of the same pieces in the same cyclic order has nothing to cut either:
// a later stem cut with the same tolerance passes over it. Only rings that the search left as they
// were are noted (its undone splits remake a line from its ends).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace curveclass {

class TQSegment;

class TStemFreeRings {
public:
    explicit TStemFreeRings(float Tol) : FTol(Tol) {}

    float Tol() const { return FTol; }
    size_t Count() const { return FStart.size(); }
    // Whether Ring (closed, in order) is a noted ring from some start piece. The first ask after
    // notes sorts their keys.
    bool Holds(const std::vector<TQSegment*>& Ring) const;
    // Notes the ring that starts at First and runs Count pieces along the links.
    void Note(TQSegment* First, size_t Count);

private:
    struct TPiece {
        uint32_t W[7];
    };
    static TPiece PieceOf(const TQSegment* s);
    static uint64_t HashOf(const TQSegment* s);
    static bool Same(const TPiece& a, const TPiece& b);

    float FTol;
    std::vector<TPiece> FPieces;
    std::vector<size_t> FStart; // each ring's first piece in FPieces; its end is the next one's start
    // each ring's key and number, sorted when first asked (a weld notes its rings, the next asks)
    mutable std::vector<std::pair<uint64_t, uint32_t>> FKeys;
    mutable bool FSorted = true;
};

} // namespace curveclass
