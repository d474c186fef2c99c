#pragma once
// The bottom layer of the PDF writer: object numbers, object and stream framing, byte offsets, and
// the cross-reference table and trailer, written straight to a destination stream.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
class TMemoryStream;

// "%.6f" without a locale, then trailing zeros and a trailing point removed (2.5, 3, 0.123457, -0).
QByteArray FormatPdfNumber(double value);
// "5 0 R".
QByteArray PdfObjRef(int32_t id);

struct TObjIDPos {
    int32_t ObjID = 0;
    int64_t StreamPos = 0;
};

class TPdfEngineQV {
public:
    TPdfEngineQV() = default;

    void BeginSaving(TStream* ADestStream);
    void EndSaving();
    bool Saving() const { return FSaving; }
    // The next object number (1, 2, 3, ...).
    int32_t GetUnusedObjID();
    int32_t LastObjID() const { return FNextObjID; }

    void SaveToStream(const QByteArray& st, bool CR = true);
    void Write(const QByteArray& st, bool CR = true) { SaveToStream(st, CR); }
    // "%PDF-1.5" and an empty line.
    void SaveHeader();
    // Records the object's offset and writes "N 0 obj" and CR LF, then "<<" for a dictionary.
    void StartObj(int32_t ID, bool IsDictionary);
    void CloseObj(bool IsDictionary);
    void StartObjStream();
    void CloseStreamAndObj();
    void DumpStreamToStream(const TMemoryStream* AData);
    // Whole input compressed by zlib (default level) as FlateDecode expects.
    static std::unique_ptr<TMemoryStream> FlateCompress(const TMemoryStream& MsIn);
    static QByteArray FlateCompress(const QByteArray& data);
    // Takes the shading's object number, adds "/ShN N 0 R" to the shading links, starts the object
    // as a dictionary and returns the name "ShN".
    QByteArray StartNewShadingObj();
    const QByteArray& ShadingLinks() const { return FShadingLinks; }
    // Number of objects started so far.
    int32_t RecordedCount() const { return int32_t(FObjPosList.size()); }
    void SaveXREFAndTrailer(int32_t CatalogID, int32_t InfoID);

private:
    bool FSaving = false;
    TStream* FDestStream = nullptr;
    int32_t FNextObjID = 0;
    std::vector<TObjIDPos> FObjPosList;
    QByteArray FShadingLinks;
};
