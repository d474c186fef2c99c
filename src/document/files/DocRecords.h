#pragma once
// The fixed-size records of the design-document body (packed, little-endian) and their one
// encoder and decoder each. Decoders take exactly the record's size in bytes (the chunk reader
// completes short records with zeros); booleans read any non-zero byte as true.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/PosVector.h"
#include <QByteArray>
#include <cstdint>

// The shape block (kind 100), 106 bytes.
struct TShapeData {
    int32_t ShapeType = 0;
    TBounds2D PureBounds = InvalidBounds;
    uint32_t Col = 0;
    TPosVector JTM = IdentityPosVector;
    TBounds2D JobBounds = InvalidBounds;
    TPosVector JobPVA = IdentityPosVector;
    bool IsRound = false;
    bool IsLine = false;
    bool IsWireframe = false;
    bool ISWindingFill = false;
    int32_t LayerID = 0;
    bool IsLocked = false;
    bool IsHidden = false;
    int32_t ToolNo = 0;
    int32_t DashNo = 0;
    static constexpr int32_t Size = 106;
};

enum class TShapePageType : uint8_t { Unknown = 0, CutOnly = 1, PrintAndCut = 2 };

// The page media (kind 15), 40 bytes.
struct TShapePageSizeData {
    bool Valid = false;
    uint8_t PageType = 0; // TShapePageType
    bool UseMat = false;
    float MatWidthMM = 0;
    float MatHeightMM = 0;
    bool UsePage = false;
    float PageWidthMM = 0;
    float PageHeightMM = 0;
    float MarkPaddingMM = 0;
    bool HasPageMarks = false;
    bool HasCustomMarks = false;
    bool UsePDFPage = false;
    int32_t BarcodeID = 0;
    int32_t MarkCountX = 0;
    int32_t MarkCountY = 0;
    bool UseExtender = false;
    static constexpr int32_t Size = 40;
};

// The document flags (kind 16), 3 bytes.
struct TDocShapeData {
    bool IsArmsLogo = false;
    bool IsArmsJob = false;
    bool IsCutJob = false;
    static constexpr int32_t Size = 3;
};

// The group data (kind 120), 11 bytes.
struct TGroupData {
    bool IsArms = false;
    bool IsLayer = false;
    bool UseWelded = false;
    int32_t ChildCount = 0;
    int32_t GroupType = 0; // 0 ordinary, 1 registration marks, 2 page marks
    static constexpr int32_t Size = 11;
};

// Offset and bleed settings of a logo (kind 110), 11 bytes; lengths in the picture's pixels.
struct TLogoData {
    float OffetVal = 0;
    float BleedOS = 0;
    bool WantBleed = false;
    bool WantClip = false;
    bool InnerBleed = false;
    static constexpr int32_t Size = 11;
};

QByteArray EncodeRecord(const TShapeData& r);
QByteArray EncodeRecord(const TShapePageSizeData& r);
QByteArray EncodeRecord(const TDocShapeData& r);
QByteArray EncodeRecord(const TGroupData& r);
QByteArray EncodeRecord(const TLogoData& r);
QByteArray EncodeRecord(const TPosVector& r);
QByteArray EncodeRecord(const TBounds2D& r);

// p holds at least the record's Size bytes.
void DecodeRecord(const uint8_t* p, TShapeData& r);
void DecodeRecord(const uint8_t* p, TShapePageSizeData& r);
void DecodeRecord(const uint8_t* p, TDocShapeData& r);
void DecodeRecord(const uint8_t* p, TGroupData& r);
void DecodeRecord(const uint8_t* p, TLogoData& r);
void DecodePosVector(const uint8_t* p, TPosVector& r);
void DecodeBounds(const uint8_t* p, TBounds2D& r);

// Little-endian field packing shared by the records and the brush streams.
class TLEWriter {
public:
    void U8(uint8_t v) { FBytes.append(char(v)); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U32(uint32_t v);
    void U64(uint64_t v);
    void F32(float v);
    void Pt(const TPointF& p);
    void Bounds(const TBounds2D& b);
    void PosVec(const TPosVector& f);
    void Bytes(const QByteArray& b) { FBytes.append(b); }
    const QByteArray& Data() const { return FBytes; }

private:
    QByteArray FBytes;
};

// Reads fields from a buffer whose length the caller has checked.
class TLEReader {
public:
    explicit TLEReader(const uint8_t* p) : FP(p) {}
    uint8_t U8() { return *FP++; }
    bool Bool() { return U8() != 0; }
    int32_t I32() { return int32_t(U32()); }
    uint32_t U32();
    uint64_t U64();
    float F32();
    TPointF Pt();
    TBounds2D Bounds();
    TPosVector PosVec();

private:
    const uint8_t* FP;
};
