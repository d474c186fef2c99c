/*
 * Copies, flattens, saves and loads text shapes, which hold a finished outline curve together with
 * the text and font settings behind it. The base class runs each of these tasks and calls hooks at
 * fixed points, where the arc and path kinds add their own settings, chunks and completeness test.
 * Settings travel as Name=Value lines, so a reader finds them by name and in any order. Loading
 * fills the fields chunk by chunk and decides only at the end whether the required parts were
 * there.
 */
#include "document/TextShapes.h"
#include "curves/GeoCurveClass.h"
#include "foundation/text/NumberFormat.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <cmath>

namespace {

// The value of the first Name=Value line whose name matches (case-insensitive); found tells
// whether there was one.
QString SettingValue(const QStringList& lines, const QString& name, bool* found = nullptr)
{
    for (const QString& l : lines) {
        // Only the first equals sign separates, so a value may contain more of them:
        // "FontName=A=B" gives "A=B". Lines without one are ignored.
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(l).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return l.mid(eq + 1);
        }
    }
    if (found)
        *found = false;
    return QString();
}

void AddFloat(QStringList& lines, const char* name, float v)
{
    lines << QLatin1String(name) + QLatin1Char('=') + FloatToStrProgram(double(v));
}

void AddInt(QStringList& lines, const char* name, int32_t v)
{
    lines << QLatin1String(name) + QLatin1Char('=') + QString::number(v);
}

void AddBool(QStringList& lines, const char* name, bool v)
{
    // True is written as -1, the one text that ReadBool accepts, so the two must change together.
    lines << QLatin1String(name) + QLatin1Char('=') + (v ? QStringLiteral("-1") : QStringLiteral("0"));
}

// A missing or unreadable value leaves v as it was, so the field's default survives. ReadInt
// behaves the same way, while ReadBool turns a missing key into false.
void ReadFloat(const QStringList& lines, const char* name, float& v)
{
    double d = 0;
    if (TryStrToFloatProgram(SettingValue(lines, QLatin1String(name)), d))
        v = float(d);
}

void ReadInt(const QStringList& lines, const char* name, int32_t& v)
{
    bool ok = false;
    const int32_t n = SettingValue(lines, QLatin1String(name)).trimmed().toInt(&ok);
    if (ok)
        v = n;
}

// Only "-1" is true; anything else, a missing key included, is false.
bool ReadBool(const QStringList& lines, const char* name)
{
    return SettingValue(lines, QLatin1String(name)) == QLatin1String("-1");
}

} // namespace

// --- TSimpleText --------------------------------------------------------------------------------

TSimpleText::TSimpleText(TBezierCurvePtr aCurve) : TBezierShape(std::move(aCurve)) {}

float TSimpleText::JobFontSize() const
{
    if (FFontSize == 0)
        return 0;
    // Maps both ends of a vertical stretch of the font size and measures between them, so position
    // and rotation drop out and only scaling counts: size 12 under a doubling transformation gives
    // 24.
    const TPointF a = PosVecToPt(FSD.JTM, {0, 0});
    const TPointF b = PosVecToPt(FSD.JTM, {0, FFontSize});
    return float(std::sqrt(double(PtDistSqr(a, b))));
}

QStringList TSimpleText::SettingsLines() const
{
    QStringList lines;
    AddFloat(lines, "FontSize", FFontSize);
    lines << QStringLiteral("FontName=") + FFontName;
    AddBool(lines, "FontBold", FFontBold);
    AddBool(lines, "FontItalic", FFontItalic);
    AddInt(lines, "FontAlign", FFontAlign);
    AddKindSettings(lines);
    return lines;
}

void TSimpleText::ApplySettingsLines(const QStringList& lines)
{
    ReadFloat(lines, "FontSize", FFontSize);
    // Unlike the size and the alignment, the font name does not keep its old value when the key is
    // missing but becomes empty.
    FFontName = SettingValue(lines, QStringLiteral("FontName"));
    FFontBold = ReadBool(lines, "FontBold");
    FFontItalic = ReadBool(lines, "FontItalic");
    ReadInt(lines, "FontAlign", FFontAlign);
    ReadKindSettings(lines);
}

void TSimpleText::AddKindSettings(QStringList&) const {}
void TSimpleText::ReadKindSettings(const QStringList&) {}

QString TSimpleText::UserTextFromLines(const QStringList& lines) const
{
    QString out;
    // Each line gets a line end, the last one too: the lines "a" and "b" become "a", line end,
    // "b", line end. The arc kind overrides this and puts line ends only between lines.
    for (const QString& l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

TChunkAction TSimpleText::ReadKindChunk(TStream&, const TRHeader&) { return TChunkAction::Unknown; }
void TSimpleText::WriteKindChunks(TStream&) const {}

TRefPtr<TSimpleText> TSimpleText::NewSameKind() const { return MakeRef<TSimpleText>(); }
void TSimpleText::CopyKindSettingsTo(TSimpleText*) const {}

TRefPtr<TShape> TSimpleText::Clone() const
{
    if (!FCurve)
        return nullptr;
    TBezierCurvePtr c = FCurve->Clone();
    if (!c)
        return nullptr;
    // The new object must be of this object's own kind, because CopyKindSettingsTo casts its
    // target without a check. A derived kind therefore has to override both methods together.
    TRefPtr<TSimpleText> t = NewSameKind();
    t->FCurve = std::move(c);
    CopyBaseTo(t.Get());
    t->FFontSize = FFontSize;
    t->FFontItalic = FFontItalic;
    t->FFontBold = FFontBold;
    t->FFontAlign = FFontAlign;
    t->FFontName = FFontName;
    t->FUserText = FUserText;
    CopyKindSettingsTo(t.Get());
    return t;
}

TRefPtr<TShape> TSimpleText::FlatClone() const
{
    if (!FCurve)
        return nullptr;
    const TBounds2D jb = FCurve->JobBounds();
    // Written as "not greater than zero" so that a NaN size is refused along with an empty one.
    if (!(BoundsWidth(jb) > 0) || !(BoundsHeight(jb) > 0))
        return nullptr;
    TBezierCurvePtr c = FCurve->Clone();
    if (!c)
        return nullptr;
    // The result is a plain path: the outline and the base attributes survive, while the text and
    // font settings do not.
    auto s = MakeRef<TBezierShape>(std::move(c));
    CopyBaseTo(s.Get());
    return s;
}

void TSimpleText::SaveToStream(TStream& s)
{
    // Nothing at all is written for a text without outline or characters; LoadFromStream would
    // refuse such a record anyway.
    if (!FCurve || FUserText.isEmpty())
        return;
    TObjectChunkWriter obj(s, ClassID());
    WriteShapeBlock(s);
    WriteCurveChunk(s, FCurve.get(), tagNone);
    WriteTextChunk(s, SettingsLines(), SettingsTag());
    WriteStringChunk(s, FUserText, tagUserText);
    WriteName(s);
    WriteBrushChunks(s);
    WriteKindChunks(s);
}

bool TSimpleText::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    // Cleared first, so that an old curve cannot satisfy the completeness test when the record
    // brings none.
    FCurve.reset();
    bool haveBlock = false, haveSettings = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        // Only an empty chunk fails at once. A curve that could not be built leaves FCurve null,
        // and the test after the loop rejects the shape.
        case rtCurve: FCurve = ReadCurveChunk(s, h); return h.RLen == 0 ? TChunkAction::Fail : TChunkAction::Handled;
        case rtText: {
            QStringList lines;
            if (!ReadTextChunk(s, h, lines))
                return TChunkAction::Fail;
            // Text, name and settings share one record type and are told apart by tag. A text
            // chunk with another tag has been read by now and is quietly passed over.
            if (h.RTag == tagUserText) {
                FUserText = UserTextFromLines(lines);
            } else if (h.RTag == tagShapeName) {
                FName = TextFirstLine(lines);
            } else if (h.RTag == SettingsTag()) {
                ApplySettingsLines(lines);
                haveSettings = true;
            }
            return TChunkAction::Handled;
        }
        case rtFillBrush:
        case rtStrokeBrush: return ReadBrushChunk(s, h);
        default: return ReadKindChunk(s, h);
        }
    });
    // The chunks may come in any order, so whether the record is complete can be judged only here,
    // after the end marker. The kind has its say through KindComplete.
    if (r != TObjectReadResult::EndFound || !haveBlock || !FCurve || !haveSettings || FUserText.isEmpty() ||
        !KindComplete())
        return false;
    RecalcBounds();
    return true;
}

TRefPtr<TShape> TSimpleText::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TSimpleText>(s, beginHeader);
}

// --- TSimpleArcText -----------------------------------------------------------------------------

TSimpleArcText::TSimpleArcText(TBezierCurvePtr aCurve) : TSimpleText(std::move(aCurve)) {}

TRefPtr<TSimpleText> TSimpleArcText::NewSameKind() const { return MakeRef<TSimpleArcText>(); }

void TSimpleArcText::CopyKindSettingsTo(TSimpleText* target) const
{
    // The cast holds because Clone makes the target with NewSameKind.
    auto* t = static_cast<TSimpleArcText*>(target);
    t->FPureRadius = FPureRadius;
    t->FStartAngle = FStartAngle;
    t->FBasePos = FBasePos;
    t->FBotAdjust = FBotAdjust;
    t->FLineSpace = FLineSpace;
    t->FArcStyle = FArcStyle;
}

void TSimpleArcText::AddKindSettings(QStringList& lines) const
{
    AddFloat(lines, "PureRadius", FPureRadius);
    AddFloat(lines, "StartAngle", FStartAngle);
    AddFloat(lines, "BasePos", FBasePos);
    AddFloat(lines, "BotAdjust", FBotAdjust);
    AddFloat(lines, "LineSpace", FLineSpace);
    AddInt(lines, "ArcStyle", FArcStyle);
}

void TSimpleArcText::ReadKindSettings(const QStringList& lines)
{
    ReadFloat(lines, "PureRadius", FPureRadius);
    ReadFloat(lines, "StartAngle", FStartAngle);
    ReadFloat(lines, "BasePos", FBasePos);
    ReadFloat(lines, "BotAdjust", FBotAdjust);
    ReadFloat(lines, "LineSpace", FLineSpace);
    ReadInt(lines, "ArcStyle", FArcStyle);
}

QString TSimpleArcText::UserTextFromLines(const QStringList& lines) const
{
    QString out;
    for (const QString& l : lines) {
        if (!out.isEmpty())
            out += QStringLiteral("\r\n");
        out += l;
    }
    return out;
}

TRefPtr<TShape> TSimpleArcText::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TSimpleArcText>(s, beginHeader);
}

// --- TSimplePathText ----------------------------------------------------------------------------

TSimplePathText::TSimplePathText(TBezierCurvePtr aCurve) : TSimpleText(std::move(aCurve))
{
    // Path text starts with an alignment of its own, and a settings record without FontAlign keeps
    // it.
    FFontAlign = 1;
}

// Defaulted here, where TGeoCurve is a complete type, as deleting the base path requires.
TSimplePathText::~TSimplePathText() = default;

void TSimplePathText::SetBaseGeo(std::unique_ptr<TGeoCurve> geo)
{
    // Passing in the path already held would leave two owners; without the release, the argument
    // would delete the object that the field still points to.
    if (geo.get() == FBaseGeo.get()) {
        (void)geo.release(); // the same object: already owned
        return;
    }
    FBaseGeo = std::move(geo);
}

TRefPtr<TSimpleText> TSimplePathText::NewSameKind() const { return MakeRef<TSimplePathText>(); }

void TSimplePathText::CopyKindSettingsTo(TSimpleText* target) const
{
    auto* t = static_cast<TSimplePathText*>(target);
    t->FOffset = FOffset;
    t->FStartPos = FStartPos;
    t->FBasePos = FBasePos;
    t->FPathStyle = FPathStyle;
    // Cloned, so each text owns its base path and neither copy changes or frees the other's.
    t->FBaseGeo = FBaseGeo ? FBaseGeo->Clone() : nullptr;
}

void TSimplePathText::AddKindSettings(QStringList& lines) const
{
    AddFloat(lines, "Offset", FOffset);
    AddFloat(lines, "StartPos", FStartPos);
    AddFloat(lines, "BasePos", FBasePos);
    AddInt(lines, "PathStyle", FPathStyle);
}

void TSimplePathText::ReadKindSettings(const QStringList& lines)
{
    ReadFloat(lines, "Offset", FOffset);
    ReadFloat(lines, "StartPos", FStartPos);
    ReadFloat(lines, "BasePos", FBasePos);
    ReadInt(lines, "PathStyle", FPathStyle);
}

void TSimplePathText::WriteKindChunks(TStream& s) const
{
    if (!FBaseGeo)
        return;
    TGeoCurveRec rec;
    TCurvePtArray nodes;
    FBaseGeo->GetGeoRecData(rec, nodes);
    // The record is built in memory first and then written as one chunk with its bytes at hand.
    TMemoryStream ms;
    WriteGeoCurveRec(ms, rec, nodes);
    WriteVarChunk(s, rtStream, ms.Data(), tagPathTextGeo);
}

TChunkAction TSimplePathText::ReadKindChunk(TStream& s, const TRHeader& h)
{
    if (h.RType != rtStream || h.RTag != tagPathTextGeo)
        return TChunkAction::Unknown;
    QByteArray payload;
    // An empty or unreadable payload fails the load at once. Bad content below counts as handled,
    // and the shape is turned down later by KindComplete.
    if (h.RLen == 0 || !ReadChunkPayload(s, h, payload))
        return TChunkAction::Fail;
    // Outside input: a short record, a node count outside 1..MaxBaseGeoNodes or missing node bytes
    // make no base path (the shape then fails to load).
    FBaseGeo.reset();
    if (payload.size() < GeoCurveRecSize)
        return TChunkAction::Handled;
    TMemoryStream ms(payload);
    try {
        TGeoCurveRec rec;
        TCurvePtArray nodes;
        ReadGeoCurveRec(ms, rec, nodes);
        if (rec.NodeCount < 1 || rec.NodeCount > MaxBaseGeoNodes)
            return TChunkAction::Handled;
        FBaseGeo = TGeoCurve::CreateFromRec(rec, std::move(nodes));
    } catch (const Exception&) {
        // The payload has been taken from the stream in full by now, so giving up on it does not
        // disturb the reading of the chunks that follow.
        FBaseGeo.reset();
    }
    return TChunkAction::Handled;
}

// Path text cannot do without its base path, so a record that brought no usable one does not load.
bool TSimplePathText::KindComplete() const { return FBaseGeo && FBaseGeo->ContourCount() >= 1; }

TRefPtr<TShape> TSimplePathText::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TSimplePathText>(s, beginHeader);
}
