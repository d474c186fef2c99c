/*
 * Moves cut jobs between memory and a sectioned, tab-delimited text, and keeps tool numbers and
 * cached bounds in step as the geometry changes. Loading runs from LoadFromFile through ReadFromSL
 * to a parser for each shape or tool line, which answers null for a line it cannot use; saving
 * takes the same chain in reverse. Contours refer to the colour table by index, so that index is
 * renewed when the table is rebuilt. Bounds are worked out on demand and kept until a contour is
 * added or the job is moved, turned or explicitly invalidated.
 */
#include "cutting/CutGeoClass.h"
#include "foundation/text/NumberFormat.h"
#include "cutting/RawGeoPathBuilder.h"
#include "platform/Exceptions.h"
#include <QFile>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <algorithm>

namespace {

// Holds the invariant number format for the length of a block. Popping in the destructor keeps
// push and pop paired on early returns, which ReadFromSL has, and when something throws.
struct TFormatScope {
    TFormatScope() { PushInvariantFormat(); }
    ~TFormatScope() { PopInvariantFormat(); }
};

// Pads to eight digits, so 0xFF becomes 000000FF; the callers put the $ in front.
QString Hex8(uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

// A tool record is one line split at tabs, so a tab or line break inside a name or preset value
// would shift the fields or cut the record in two. Markers stand in for them, and LoadFromString
// turns them back only after the split.
QString EscapeTool(QString s)
{
    s.replace(QLatin1Char('\r'), QStringLiteral("<CR>"));
    s.replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
    s.replace(QLatin1Char('\t'), QStringLiteral("<TAB>"));
    return s;
}

QString UnescapeTool(QString s)
{
    s.replace(QStringLiteral("<TAB>"), QStringLiteral("\t"));
    s.replace(QStringLiteral("<CR>"), QStringLiteral("\r"));
    s.replace(QStringLiteral("<LF>"), QStringLiteral("\n"));
    return s;
}

QString Num(float v) { return FloatToStrProgram(double(v)); }

// A contour may have no path yet, so null is let through as nothing to transform.
void TransformPath(TGPGraphicsPath* p, float m11, float m12, float m21, float m22, float dx, float dy)
{
    if (!p)
        return;
    TMatrix m;
    m.m11 = m11;
    m.m12 = m12;
    m.m21 = m21;
    m.m22 = m22;
    m.m31 = dx;
    m.m32 = dy;
    p->ApplyMatrix(m);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void TCutGeoContour::SetPath(std::unique_ptr<TGPGraphicsPath> Value)
{
    if (Value.get() == FPath.get())
        return;
    FPath = std::move(Value);
}

TBounds2D TCutGeoContour::Bounds() const
{
    if (!FPath || FPath->IsEmpty())
        return InvalidBounds;
    return RectFToBounds(FPath->GetBounds());
}

bool TCutGeoContour::IsClosed() const { return FPath && TFMPathUtil::IsPathClosed(FPath.get(), 0.025f); }

// Copies the path by writing it as SVG text and parsing that into a new object, so later edits to
// either contour leave the other alone. A contour without a path gives a clone without one.
std::unique_ptr<TCutGeoContour> TCutGeoContour::Clone() const
{
    auto c = std::make_unique<TCutGeoContour>();
    c->FColor = FColor;
    c->FToolMode = FToolMode;
    if (FPath) {
        auto p = std::make_unique<TGPGraphicsPath>();
        p->FromSvg(FPath->ToSvg());
        c->FPath = std::move(p);
    }
    return c;
}

void TCutGeoContour::ExtractRawGeo(TSimpleContourVec* TLDest, float FlatTol) const
{
    // A Count of 0 or 1 holds no segment to cut, so such a contour adds nothing and what TLDest
    // already holds stays.
    if (!TLDest || !FPath || FPath->Count() <= 1)
        return;
    auto list = FlattenPathToContours(FPath.get(), std::max(FlatTol, 0.01f));
    for (auto& c : list)
        TLDest->push_back(std::move(c));
}

// An opaque red contour with tool 2 gives the fields col=$FFFF0000, tn=2 and the quoted SVG data,
// parted by tabs. An empty string means there is nothing to cut; WriteToSL then leaves the contour
// out, so it does not come back on loading.
QString TCutGeoContour::WriteToString() const
{
    if (!FPath || FPath->Count() <= 1)
        return QString();
    return QStringLiteral("<shape\tcol=$") + Hex8(FColor) + QStringLiteral("\ttn=") + QString::number(FToolMode) +
           QStringLiteral("\td=\"") + FPath->ToSvg() + QStringLiteral("\"/>");
}

// Finds the shape tag anywhere in the line, takes the text up to the next closing mark and splits
// it at tabs into name=value fields, whose order does not matter. Null is the answer for a missing
// tag or closing mark, unquoted path data, an unreadable colour, or path data that FromSvg
// refuses.
std::unique_ptr<TCutGeoContour> TCutGeoContour::ReadFromString(const QString& sdata)
{
    const QString tag = QStringLiteral("<shape\t");
    const int at = sdata.indexOf(tag);
    if (at < 0)
        return nullptr;
    const int from = at + tag.size();
    const int end = sdata.indexOf(QStringLiteral("/>"), from);
    if (end < 0)
        return nullptr;
    const QStringList lines = sdata.mid(from, end - from).split(QLatin1Char('\t'));
    QString col, tn, d;
    bool hasCol = false, hasD = false;
    for (const QString& line : lines) {
        // Cutting at the first equals sign leaves any later ones in the value. Of repeated col or
        // d fields the first counts, and unknown names are passed over.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq), value = line.mid(eq + 1);
        if (name == QLatin1String("col") && !hasCol) {
            col = value;
            hasCol = true;
        } else if (name == QLatin1String("tn") && tn.isNull()) {
            tn = value;
        } else if (name == QLatin1String("d") && !hasD) {
            d = value;
            hasD = true;
        }
    }
    // The size test keeps a lone quote from passing as both the opening and the closing one.
    if (d.size() < 2 || !d.startsWith(QLatin1Char('"')) || !d.endsWith(QLatin1Char('"')))
        return nullptr;
    d.remove(QLatin1Char('"'));
    // Read through 64 bits because an opaque colour such as FF000000 lies above the signed 32-bit
    // maximum; the cast to uint32_t below keeps its bits.
    int64_t colour = 0, tool = -1;
    if (!TryStrToIntProgram(col, colour))
        return nullptr;
    // Unlike a bad colour, an unreadable tool does not reject the shape: it falls back to -1, the
    // value a new contour starts with.
    if (!TryStrToIntProgram(tn, tool))
        tool = -1;
    auto path = std::make_unique<TGPGraphicsPath>();
    if (!path->FromSvg(d))
        return nullptr;
    auto c = std::make_unique<TCutGeoContour>();
    c->FColor = uint32_t(colour);
    c->FToolMode = int32_t(tool);
    c->FPath = std::move(path);
    return c;
}

// ---------------------------------------------------------------------------------------------

void TContourToolColor::SetPresetValue(const QString& sName, const QString& sValue)
{
    // An empty value, or one that Decode refuses, leaves the entry without a preset; the earlier
    // one is dropped in both cases.
    if (sValue.isEmpty()) {
        FPresetData.reset();
        return;
    }
    auto p = std::make_unique<TPresetData>();
    if (p->Decode(sValue)) {
        p->PresetName = sName;
        FPresetData = std::move(p);
    } else {
        FPresetData.reset();
    }
}

QString TContourToolColor::WriteToString() const
{
    QString s = QStringLiteral("<TOOLSTART>\t") + EscapeTool(FColorName) + QLatin1Char('\t') +
                QString::number(FColorID) + QStringLiteral("\t$") + Hex8(FDispCol32) + QLatin1Char('\t');
    // Preset name and value are written together or not at all, so a record has either three or
    // five fields and the loader can tell by the count.
    if (FPresetData)
        s += EscapeTool(FPresetData->PresetName) + QLatin1Char('\t') + EscapeTool(FPresetData->PresetValue) +
             QLatin1Char('\t');
    return s + QStringLiteral("<TOOLEND>");
}

// Collects the tokens between the start and end marks and reads them by position: name, id,
// colour, then preset name and value. Split keeps empty tokens, so the id is still at index 1 when
// the name is empty. A missing end mark, fewer than three fields, or an unreadable id or colour
// gives null.
std::unique_ptr<TContourToolColor> TContourToolColor::LoadFromString(const QString& stooldata)
{
    const QStringList tokens = (stooldata + QLatin1Char('\t')).split(QLatin1Char('\t'));
    QStringList got;
    bool started = false, ended = false;
    for (const QString& t : tokens) {
        if (!started) {
            started = t == QLatin1String("<TOOLSTART>");
            continue;
        }
        if (t == QLatin1String("<TOOLEND>")) {
            ended = true;
            break;
        }
        got << t;
    }
    int64_t id = 0, col = 0;
    if (!ended || got.size() < 3 || !TryStrToIntProgram(got[1], id) || !TryStrToIntProgram(got[2], col))
        return nullptr;
    auto tc = std::make_unique<TContourToolColor>();
    tc->FColorName = UnescapeTool(got[0]);
    tc->FColorID = int32_t(id);
    tc->FDispCol32 = uint32_t(col);
    if (got.size() >= 5 && !got[4].isEmpty())
        tc->SetPresetValue(UnescapeTool(got[3]), UnescapeTool(got[4]));
    return tc;
}

// ---------------------------------------------------------------------------------------------

void TCutfileGeo::AddContour(std::unique_ptr<TCutGeoContour> aContour)
{
    // Null is ignored, which lets ReadFromSL pass on a parser's result without testing it.
    if (!aContour)
        return;
    FContours.push_back(std::move(aContour));
    FBoundsValid = false;
}

void TCutfileGeo::AddMarkGeoContour(std::unique_ptr<TCutGeoContour> aContour)
{
    if (!aContour)
        return;
    FMarkContours.push_back(std::move(aContour));
    FMarkGeoBoundsValid = false;
}

TCutGeoContour* TCutfileGeo::GetContours(int32_t index) const
{
    return index >= 0 && index < ContourCount() ? FContours[size_t(index)].get() : nullptr;
}

TCutGeoContour* TCutfileGeo::GetMarkContours(int32_t index) const
{
    return index >= 0 && index < MarkGeoCount() ? FMarkContours[size_t(index)].get() : nullptr;
}

// With no contours the result is InvalidBounds, so test it with BoundsValid before using the
// corners.
TBounds2D TCutfileGeo::Bounds()
{
    if (!FBoundsValid) {
        TBounds2D b = InvalidBounds;
        for (const auto& c : FContours)
            b = BoundsUnion(b, c->Bounds());
        FBounds = b;
        FBoundsValid = true;
    }
    return FBounds;
}

TBounds2D TCutfileGeo::MarkGeoBounds()
{
    if (!FMarkGeoBoundsValid) {
        TBounds2D b = InvalidBounds;
        for (const auto& c : FMarkContours)
            b = BoundsUnion(b, c->Bounds());
        FMarkGeoBounds = b;
        FMarkGeoBoundsValid = true;
    }
    return FMarkGeoBounds;
}

// Mark contours count only when the job has arms and a valid frame; otherwise the answer is the
// cut geometry alone, even if mark contours are present.
TBounds2D TCutfileGeo::FullBounds()
{
    TBounds2D b = Bounds();
    if (FHasArms && BoundsValid(FMarkBounds)) {
        b = BoundsUnion(b, FMarkBounds);
        const TBounds2D mg = MarkGeoBounds();
        if (BoundsValid(mg))
            b = BoundsUnion(b, mg);
    }
    return b;
}

void TCutfileGeo::InvalidateBounds()
{
    FBounds = InvalidBounds;
    FMarkGeoBounds = InvalidBounds;
    FBoundsValid = false;
    FMarkGeoBoundsValid = false;
}

std::unique_ptr<TSimpleContourList> TCutfileGeo::BuildRawGeo(float FlatTol) const
{
    TSimpleContourVec tmp;
    for (const auto& c : FContours)
        c->ExtractRawGeo(&tmp, FlatTol);
    // Callers get null rather than an empty list when no contour yields a polyline.
    if (tmp.empty())
        return nullptr;
    auto list = std::make_unique<TSimpleContourList>();
    list->AddContours(std::move(tmp));
    return list;
}

std::vector<uint32_t> TCutfileGeo::ExtractUniqueColors() const
{
    std::vector<uint32_t> cols;
    for (const auto& c : FContours)
        cols.push_back(c->Color());
    // Sorting brings equal colours together, as std::unique needs, and makes the table order
    // independent of the contour order: 0xFF0000FF comes before 0xFFFF0000.
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    return cols;
}

// Alpha is dropped: 0xFFFF8000 gives (255,128,0). Colours that differ only in alpha share a name
// but keep separate table entries.
QString TCutfileGeo::GetColorName(uint32_t col)
{
    return QStringLiteral("(%1,%2,%3)").arg((col >> 16) & 0xFF).arg((col >> 8) & 0xFF).arg(col & 0xFF);
}

// Discards the current table, including the presets and selection held in its entries, and makes
// one new entry for each distinct contour colour.
void TCutfileGeo::RebuildToolColors()
{
    FToolColorList.clear();
    for (const uint32_t col : ExtractUniqueColors()) {
        auto tc = std::make_unique<TContourToolColor>();
        tc->SetDisplCol32(col);
        tc->SetColorName(GetColorName(col));
        FToolColorList.push_back(std::move(tc));
    }
    for (const auto& c : FContours)
        for (size_t i = 0; i < FToolColorList.size(); ++i)
            if (FToolColorList[i]->DisplCol32() == c->Color()) {
                c->SetToolMode(int32_t(i));
                break;
            }
    RecalcColorOrder();
}

// Makes the position in the table the tool number: entry 0 gets Z order 0 and its contours tool 0,
// and so on. A contour whose colour is in no entry keeps its old number; if two entries share a
// colour, the later one wins.
void TCutfileGeo::RecalcColorOrder()
{
    for (size_t i = 0; i < FToolColorList.size(); ++i) {
        FToolColorList[i]->SetZorder(int32_t(i));
        for (const auto& c : FContours)
            if (c->Color() == FToolColorList[i]->DisplCol32())
                c->SetToolMode(int32_t(i));
    }
}

// Shifts the job so that OriginPt becomes (0,0): with an origin of (10,5), a point at (12,9) ends
// at (2,4). A zero origin returns early and keeps the cached bounds, since nothing moves.
void TCutfileGeo::ResetOrigin(const TPointF& OriginPt)
{
    if (IsZeroUlps(OriginPt.X) && IsZeroUlps(OriginPt.Y))
        return;
    for (const auto& c : FContours)
        if (c->Path())
            c->Path()->Translate(-OriginPt.X, -OriginPt.Y);
    for (const auto& c : FMarkContours)
        if (c->Path())
            c->Path()->Translate(-OriginPt.X, -OriginPt.Y);
    // The frame follows only when the job has arms, whereas mark contours are shifted either way.
    if (FHasArms) {
        FMarkBounds.Min = TPointF(FMarkBounds.Min.X - OriginPt.X, FMarkBounds.Min.Y - OriginPt.Y);
        FMarkBounds.Max = TPointF(FMarkBounds.Max.X - OriginPt.X, FMarkBounds.Max.Y - OriginPt.Y);
    }
    InvalidateBounds();
}

// Makes a quarter turn, then shifts the job so that the minimum corner of the frame, or of the cut
// bounds without arms, lies at the origin. A 100 by 50 frame at (0,0) turns into (-50,0) to
// (0,100), and the shift leaves it at (0,0) to (50,100).
void TCutfileGeo::Rotate90()
{
    // (x, y) -> (-y, x)
    for (const auto& c : FContours)
        TransformPath(c->Path(), 0, 1, -1, 0, 0, 0);
    for (const auto& c : FMarkContours)
        TransformPath(c->Path(), 0, 1, -1, 0, 0, 0);
    if (FHasArms) {
        const TBounds2D m = FMarkBounds;
        // The turn negates Y into X, so the old Min no longer maps to the new Min. Building the
        // box from both turned corners puts them in order again.
        TBounds2D r = InvalidBounds;
        r = BoundsAddPt(r, TPointF(-m.Min.Y, m.Min.X));
        r = BoundsAddPt(r, TPointF(-m.Max.Y, m.Max.X));
        FMarkBounds = r;
    }
    // Has to come before Bounds(), which would otherwise return the box from before the turn and
    // give a wrong origin.
    InvalidateBounds();
    const TBounds2D b = Bounds();
    ResetOrigin(FHasArms ? FMarkBounds.Min : b.Min);
    InvalidateBounds();
}

void TCutfileGeo::WriteToSL(QStringList* SL)
{
    if (!SL)
        return;
    TFormatScope scope;
    *SL << QStringLiteral("[JobInfo]");
    *SL << (QStringLiteral("HasArms=") + (FHasArms ? QStringLiteral("-1") : QStringLiteral("0")));
    if (FHasArms) {
        *SL << QStringLiteral("MarkW=") + Num(MarkWidth()) << QStringLiteral("MarkH=") + Num(MarkHeight());
        *SL << QStringLiteral("MTLX=") + Num(FMarkBounds.Min.X) << QStringLiteral("MTLY=") + Num(FMarkBounds.Min.Y);
        *SL << QStringLiteral("MBRX=") + Num(FMarkBounds.Max.X) << QStringLiteral("MBRY=") + Num(FMarkBounds.Max.Y);
        if (!FQRCode.isEmpty())
            *SL << QStringLiteral("QRCode=") + FQRCode;
    }
    const TBounds2D b = Bounds();
    *SL << QStringLiteral("CTLX=") + Num(b.Min.X) << QStringLiteral("CTLY=") + Num(b.Min.Y);
    *SL << QStringLiteral("CBRX=") + Num(b.Max.X) << QStringLiteral("CBRY=") + Num(b.Max.Y);
    *SL << QString() << QStringLiteral("[ToolColors]");
    for (const auto& tc : FToolColorList)
        *SL << tc->WriteToString();
    *SL << QString();
    if (!FMarkContours.empty()) {
        *SL << QStringLiteral("[MarkGeo]");
        for (const auto& c : FMarkContours) {
            const QString s = c->WriteToString();
            if (!s.isEmpty())
                *SL << s;
        }
        *SL << QString();
    }
    *SL << QStringLiteral("[CutGeo]");
    for (const auto& c : FContours) {
        const QString s = c->WriteToString();
        if (!s.isEmpty())
            *SL << s;
    }
    *SL << QString() << QStringLiteral("[EndCutFile]");
}

// Section headers choose which parser gets the lines that follow. A bad shape or tool line drops
// out on its own, but the whole load gives a null ref when there is no job header, no readable cut
// contour, or an armed job whose mark sizes do not parse.
TCutfileGeoRef TCutfileGeo::ReadFromSL(const QStringList* SL)
{
    if (!SL)
        return TCutfileGeoRef();
    TFormatScope scope;
    TCutfileGeoRef geo = create();
    enum { None, Job, Colors, Marks, Cuts } section = None;
    bool sawJob = false;
    QStringList jobNames, jobValues;
    for (const QString& raw : *SL) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("[JobInfo]")) {
            section = Job;
            sawJob = true;
            continue;
        }
        if (line == QLatin1String("[ToolColors]")) {
            section = Colors;
            continue;
        }
        if (line == QLatin1String("[MarkGeo]")) {
            section = Marks;
            continue;
        }
        if (line == QLatin1String("[CutGeo]")) {
            section = Cuts;
            continue;
        }
        if (line.isEmpty())
            continue;
        switch (section) {
        case Job: {
            const int eq = line.indexOf(QLatin1Char('='));
            // A line needs a name before the equals sign. Only the first sign splits it, so a QR
            // code containing one stays whole.
            if (eq > 0) {
                jobNames << line.left(eq);
                jobValues << line.mid(eq + 1);
            }
            break;
        }
        case Colors:
            if (auto tc = TContourToolColor::LoadFromString(raw))
                geo->FToolColorList.push_back(std::move(tc));
            break;
        case Marks: geo->AddMarkGeoContour(TCutGeoContour::ReadFromString(raw)); break;
        // The closing [EndCutFile] line is not matched as a header and so lands here too; it has
        // no shape tag, and AddContour ignores the resulting null.
        case Cuts: geo->AddContour(TCutGeoContour::ReadFromString(raw)); break;
        case None: break;
        }
    }
    if (!sawJob || geo->ContourCount() == 0)
        return TCutfileGeoRef();
    auto value = [&](const char* name) {
        const int i = jobNames.indexOf(QLatin1String(name));
        return i >= 0 ? jobValues[i] : QString();
    };
    // Only -1 means yes, as WriteToSL puts it; anything else, or no entry at all, loads as a job
    // without arms.
    geo->FHasArms = value("HasArms") == QLatin1String("-1");
    if (geo->FHasArms) {
        float w = 0, h = 0;
        if (!TryStrToFloat32Program(value("MarkW"), w) || !TryStrToFloat32Program(value("MarkH"), h))
            return TCutfileGeoRef();
        geo->FMarkBounds = MakeBoundsXY(0, 0, w, h);
        geo->FQRCode = value("QRCode");
    }
    return geo;
}

// Returns true or raises, never false. QSaveFile leaves an existing target as it was until the
// commit succeeds.
bool TCutfileGeo::SaveToFile(const QString& aFilename)
{
    QStringList sl;
    WriteToSL(&sl);
    QSaveFile f(aFilename);
    if (!f.open(QIODevice::WriteOnly))
        throw EWriteError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFilename, f.errorString()));
    f.write((sl.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    if (!CommitSaveFile(f))
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(aFilename, f.errorString()));
    return true;
}

// A missing file, or text that ReadFromSL refuses, gives a null ref; a file that exists but cannot
// be opened raises.
TCutfileGeoRef TCutfileGeo::LoadFromFile(const QString& aFilename)
{
    QFile f(aFilename);
    if (!f.exists())
        return TCutfileGeoRef();
    if (!f.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFilename, f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());
    // Splitting at LF and then chopping one CR accepts files with either line ending.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    TCutfileGeoRef geo = ReadFromSL(&lines);
    if (geo)
        geo->SetFilename(aFilename);
    return geo;
}
