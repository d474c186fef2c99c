/*
 * Turns the document's records into packed little-endian bytes and back, field by field, so struct
 * padding never reaches the stream. An encoder fills a fresh TLEWriter and returns its bytes; the
 * matching decoder walks a TLEReader over the same fields in the same order. No tags or lengths
 * are written between fields, so the order of the calls is the format itself. A change to one side
 * needs the same change on the other and in the record's Size.
 */
#include "document/files/DocRecords.h"
#include <cstring>

void TLEWriter::U32(uint32_t v)
{
    // Shifting picks bytes by value, whatever the host's byte order: 0x01020304 is stored as 04 03
    // 02 01.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    FBytes.append(b, 4);
}

void TLEWriter::U64(uint64_t v)
{
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void TLEWriter::F32(float v)
{
    uint32_t u;
    // Copies the bit pattern, which a pointer cast could not do within the aliasing rules; 1.0f
    // becomes 0x3F800000, stored as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    U32(u);
}

void TLEWriter::Pt(const TPointF& p)
{
    F32(p.X);
    F32(p.Y);
}

void TLEWriter::Bounds(const TBounds2D& b)
{
    Pt(b.Min);
    Pt(b.Max);
}

void TLEWriter::PosVec(const TPosVector& f)
{
    Pt(f.OriginPt);
    Pt(f.WidthVec);
    Pt(f.HeightVec);
}

uint32_t TLEReader::U32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(FP[i]) << (8 * i);
    FP += 4;
    return v;
}

uint64_t TLEReader::U64()
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(FP[i]) << (8 * i);
    FP += 8;
    return v;
}

float TLEReader::F32()
{
    const uint32_t u = U32();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

TPointF TLEReader::Pt()
{
    // Each F32 call moves the reader on, so X must be taken first, as TLEWriter::Pt wrote it.
    const float x = F32();
    const float y = F32();
    return {x, y};
}

TBounds2D TLEReader::Bounds()
{
    TBounds2D b;
    b.Min = Pt();
    b.Max = Pt();
    return b;
}

TPosVector TLEReader::PosVec()
{
    TPosVector f;
    f.OriginPt = Pt();
    f.WidthVec = Pt();
    f.HeightVec = Pt();
    return f;
}

QByteArray EncodeRecord(const TShapeData& r)
{
    TLEWriter w;
    // The bytes add up to Size: 4 + 16 + 4 + 24 + 16 + 24, four flags, 4, two flags, 4 + 4 = 106.
    w.I32(r.ShapeType);
    w.Bounds(r.PureBounds);
    w.U32(r.Col);
    w.PosVec(r.JTM);
    w.Bounds(r.JobBounds);
    w.PosVec(r.JobPVA);
    w.Bool(r.IsRound);
    w.Bool(r.IsLine);
    w.Bool(r.IsWireframe);
    w.Bool(r.ISWindingFill);
    w.I32(r.LayerID);
    w.Bool(r.IsLocked);
    w.Bool(r.IsHidden);
    w.I32(r.ToolNo);
    w.I32(r.DashNo);
    return w.Data();
}

void DecodeRecord(const uint8_t* p, TShapeData& r)
{
    TLEReader rd(p);
    // Every field is assigned, so defaults such as IdentityPosVector for JTM are replaced even
    // when the bytes are all zero.
    r.ShapeType = rd.I32();
    r.PureBounds = rd.Bounds();
    r.Col = rd.U32();
    r.JTM = rd.PosVec();
    r.JobBounds = rd.Bounds();
    r.JobPVA = rd.PosVec();
    r.IsRound = rd.Bool();
    r.IsLine = rd.Bool();
    r.IsWireframe = rd.Bool();
    r.ISWindingFill = rd.Bool();
    r.LayerID = rd.I32();
    r.IsLocked = rd.Bool();
    r.IsHidden = rd.Bool();
    r.ToolNo = rd.I32();
    r.DashNo = rd.I32();
}

QByteArray EncodeRecord(const TShapePageSizeData& r)
{
    TLEWriter w;
    w.Bool(r.Valid);
    w.U8(r.PageType);
    w.Bool(r.UseMat);
    // Starts at offset 3, right after three single bytes; the reader assembles values byte by
    // byte, so alignment does not matter.
    w.F32(r.MatWidthMM);
    w.F32(r.MatHeightMM);
    w.Bool(r.UsePage);
    w.F32(r.PageWidthMM);
    w.F32(r.PageHeightMM);
    w.F32(r.MarkPaddingMM);
    w.Bool(r.HasPageMarks);
    w.Bool(r.HasCustomMarks);
    w.Bool(r.UsePDFPage);
    w.I32(r.BarcodeID);
    w.I32(r.MarkCountX);
    w.I32(r.MarkCountY);
    w.Bool(r.UseExtender);
    return w.Data();
}

void DecodeRecord(const uint8_t* p, TShapePageSizeData& r)
{
    TLEReader rd(p);
    r.Valid = rd.Bool();
    // Kept as the raw byte: a value outside TShapePageType reaches the caller unchanged.
    r.PageType = rd.U8();
    r.UseMat = rd.Bool();
    r.MatWidthMM = rd.F32();
    r.MatHeightMM = rd.F32();
    r.UsePage = rd.Bool();
    r.PageWidthMM = rd.F32();
    r.PageHeightMM = rd.F32();
    r.MarkPaddingMM = rd.F32();
    r.HasPageMarks = rd.Bool();
    r.HasCustomMarks = rd.Bool();
    r.UsePDFPage = rd.Bool();
    r.BarcodeID = rd.I32();
    r.MarkCountX = rd.I32();
    r.MarkCountY = rd.I32();
    r.UseExtender = rd.Bool();
}

QByteArray EncodeRecord(const TDocShapeData& r)
{
    TLEWriter w;
    w.Bool(r.IsArmsLogo);
    w.Bool(r.IsArmsJob);
    w.Bool(r.IsCutJob);
    return w.Data();
}

void DecodeRecord(const uint8_t* p, TDocShapeData& r)
{
    TLEReader rd(p);
    r.IsArmsLogo = rd.Bool();
    r.IsArmsJob = rd.Bool();
    r.IsCutJob = rd.Bool();
}

QByteArray EncodeRecord(const TGroupData& r)
{
    TLEWriter w;
    w.Bool(r.IsArms);
    w.Bool(r.IsLayer);
    w.Bool(r.UseWelded);
    w.I32(r.ChildCount);
    w.I32(r.GroupType);
    return w.Data();
}

void DecodeRecord(const uint8_t* p, TGroupData& r)
{
    TLEReader rd(p);
    r.IsArms = rd.Bool();
    r.IsLayer = rd.Bool();
    r.UseWelded = rd.Bool();
    r.ChildCount = rd.I32();
    r.GroupType = rd.I32();
}

QByteArray EncodeRecord(const TLogoData& r)
{
    TLEWriter w;
    w.F32(r.OffetVal);
    w.F32(r.BleedOS);
    w.Bool(r.WantBleed);
    w.Bool(r.WantClip);
    w.Bool(r.InnerBleed);
    return w.Data();
}

void DecodeRecord(const uint8_t* p, TLogoData& r)
{
    TLEReader rd(p);
    r.OffetVal = rd.F32();
    r.BleedOS = rd.F32();
    r.WantBleed = rd.Bool();
    r.WantClip = rd.Bool();
    r.InnerBleed = rd.Bool();
}

QByteArray EncodeRecord(const TPosVector& r)
{
    TLEWriter w;
    w.PosVec(r);
    return w.Data();
}

QByteArray EncodeRecord(const TBounds2D& r)
{
    TLEWriter w;
    w.Bounds(r);
    return w.Data();
}

// Reads 24 bytes: three points of two floats.
void DecodePosVector(const uint8_t* p, TPosVector& r) { r = TLEReader(p).PosVec(); }
// Reads 16 bytes: Min, then Max.
void DecodeBounds(const uint8_t* p, TBounds2D& r) { r = TLEReader(p).Bounds(); }
