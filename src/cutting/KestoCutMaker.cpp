#include "cutting/KestoCutMaker.h"
#include "cutting/BladeOffseter.h"
#include "cutting/RawGeoCutPathSorter.h"
#include "cutting/RawGeoPathBuilder.h"
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

inline int64_t PlotterUnits(double scale, double value)
{
    const double r = std::nearbyint(scale * value); // default rounding: halves to even
    if (!std::isfinite(r))
        return 0;
    if (r >= 9.2e18 || r <= -9.2e18)
        return r > 0 ? INT64_MAX : INT64_MIN;
    return int64_t(r);
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// v in decimal at `at` (room for 20 bytes); the end. The same text as std::to_chars, with the
// short numbers of a cut job written two digits a step after one count of their digits.
inline char* WriteInteger(char* at, int64_t v)
{
    uint64_t u = uint64_t(v);
    if (v < 0) {
        *at++ = '-';
        u = 0 - u;
    }
    if (u >= 100000000)
        return std::to_chars(at, at + 20, u).ptr;
    uint32_t w = uint32_t(u);
    const int digits = w < 10         ? 1
                       : w < 100      ? 2
                       : w < 1000     ? 3
                       : w < 10000    ? 4
                       : w < 100000   ? 5
                       : w < 1000000  ? 6
                       : w < 10000000 ? 7
                                      : 8;
    char* const end = at + digits;
    char* p = end;
    while (w >= 100) {
        const uint32_t r = w % 100;
        w /= 100;
        p -= 2;
        p[0] = kDigitPairs[2 * r];
        p[1] = kDigitPairs[2 * r + 1];
    }
    if (w >= 10) {
        p[-2] = kDigitPairs[2 * w];
        p[-1] = kDigitPairs[2 * w + 1];
    } else {
        p[-1] = char('0' + w);
    }
    return end;
}

} // namespace

int64_t TCutDriver::ToPlotterUnits(double scale, double value) { return PlotterUnits(scale, value); }

void TCutDriver::JobToPlotter(const TPointF& pt, int64_t& px, int64_t& py) const
{
    px = PlotterUnits(double(FYScale), double(pt.Y));
    py = PlotterUnits(double(FXScale), double(pt.X));
}

char* TCutDriver::WriteLineto(char* at, const TPointF& pt, bool isFirst) const
{
    int64_t px = 0, py = 0;
    JobToPlotter(pt, px, py);
    *at++ = isFirst ? 'U' : 'D';
    at = WriteInteger(at, px);
    *at++ = ',';
    at = WriteInteger(at, py);
    *at++ = ' ';
    return at;
}

QByteArray TCutDriver::EncodeLineto(const TPointF& pt, bool isFirst) const
{
    char buf[kLinetoMax];
    return QByteArray(buf, qsizetype(WriteLineto(buf, pt, isFirst) - buf));
}

QByteArray TCutDriver::EncodeForceCmd(int32_t ForceVal) const
{
    if (ForceVal <= 0)
        return QByteArray();
    return "!FS" + QByteArray::number(std::min(ForceVal, 160)) + ";";
}

QByteArray TCutDriver::EncodeSpeedCmd(int32_t SpeedVal) const
{
    if (SpeedVal <= 0)
        return QByteArray();
    const QByteArray v = QByteArray::number(std::min(SpeedVal, 13));
    return "VS" + v + ";US" + v + ";";
}

QByteArray TCutDriver::EncodeEndCmd(const TPointF& jpt) const { return EncodeLineto(jpt, true) + "U !PG;"; }

QByteArray TCutDriver::EncodeToolCmd(int32_t ToolHead) const
{
    if (ToolHead == 0)
        return "SP1;";
    if (ToolHead == 1)
        return "SP2;";
    return QByteArray();
}

bool TCutDriver::DecodeQR(const QString&, QString&, bool&) const { return false; }

// ---------------------------------------------------------------------------------------------

namespace {

// The command text in one buffer that doubles when full (in place where the allocator can) and is
// cut to what was written at the end, so no byte is copied twice on the way. A large job's buffer
// is fresh memory: its pages are asked for a megabyte at a time just ahead of the writing, where
// the system can, rather than each page faulting in on its first byte.
class TCommandText {
public:
    explicit TCommandText(qsizetype expected) { FBuf.resize(std::max<qsizetype>(expected, 256)); }
    // Room for n more bytes at the end.
    char* Room(qsizetype n)
    {
        if (FUsed + n > FBuf.size()) {
            FBuf.resize(std::max(2 * FBuf.size(), FUsed + n));
            FReady = FUsed;
        }
        if (FUsed + n > FReady)
            Prepare(FUsed + n);
        return FBuf.data() + FUsed;
    }
    void Wrote(const char* end) { FUsed = end - FBuf.constData(); }
    void Add(const char* s, qsizetype n)
    {
        std::memcpy(Room(n), s, size_t(n));
        FUsed += n;
    }
    void Add(const QByteArray& a) { Add(a.constData(), a.size()); }
    QByteArray Take()
    {
        FBuf.truncate(FUsed);
        return std::move(FBuf);
    }

private:
    static constexpr qsizetype kPrepareStep = qsizetype(1) << 20;
    // The pages up to at least `to` (and a step further where the buffer goes on) present.
    void Prepare(qsizetype to)
    {
        const qsizetype end = std::min(FBuf.size(), std::max(to, FReady + kPrepareStep));
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        static const uintptr_t kPage = uintptr_t(sysconf(_SC_PAGESIZE)); // whole pages inside the buffer only
        const uintptr_t b = (uintptr_t(FBuf.data() + FReady) + kPage - 1) & ~(kPage - 1);
        const uintptr_t e = uintptr_t(FBuf.data() + end) & ~(kPage - 1);
        if (e > b)
            madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE); // a failure only costs the faults
#endif
        FReady = end;
    }

    QByteArray FBuf;
    qsizetype FUsed = 0;
    qsizetype FReady = 0; // bytes from the start whose pages were asked for
};

} // namespace

TCutfileGeoRef TKestoCutMaker::BuildSimpleCutFileGeo(const std::vector<const TGPGraphicsPath*>* TLPaths) const
{
    if (!TLPaths)
        return TCutfileGeoRef();
    TCutfileGeoRef geo = TCutfileGeo::create();
    for (const TGPGraphicsPath* p : *TLPaths) {
        if (!p)
            continue;
        auto c = TCutGeoContour::create();
        c->SetToolMode(p->FToolID);
        c->SetColor(0xFF000000u);
        auto path = std::make_unique<TGPGraphicsPath>();
        path->Assign(*p);
        path->FToolID = p->FToolID;
        path->FDashArray = p->FDashArray;
        c->SetPath(std::move(path));
        geo->AddContour(std::move(c));
    }
    if (geo->ContourCount() == 0)
        return TCutfileGeoRef();
    return geo;
}

std::unique_ptr<TSimpleContourList> TKestoCutMaker::BuildRawGeo(TCutfileGeo* CutGeo) const
{
    if (!CutGeo || CutGeo->ContourCount() == 0)
        return nullptr;
    auto rg = std::make_unique<TSimpleContourList>();
    for (const auto& c : CutGeo->ContourList()) {
        if (!c || !c->Path())
            continue;
        for (auto& sc : FlattenPathToContours(c->Path(), 0.05f)) {
            sc->SetToolNo(c->ToolMode());
            sc->SetDashArray(c->Path()->FDashArray);
            rg->AddContour(std::move(sc));
        }
    }
    return rg;
}

void TKestoCutMaker::RG_SortRawGeoCutOrder(TSimpleContourList* RG, int32_t Method, bool InsidesFirst,
                                           float StepSize) const
{
    if (!RG || RG->ContourCount() < 2 || Method < 0 || Method > 4)
        return;
    if (StepSize < 1.0f)
        StepSize = 1.0f;
    TRawGeoCutPathSorter sorter;
    sorter.SetInsideFirst(InsidesFirst);
    sorter.ResortCuttingOrder(RG, Method, StepSize);
}

void TKestoCutMaker::RG_AutoJoin(TSimpleContourList* RG, float Tol) const
{
    if (!RG || RG->ContourCount() < 2)
        return;
    auto& list = RG->_List();
    TSimpleContour* current = list[0].get();
    bool joined = false;
    for (size_t i = 1; i < list.size(); ++i) {
        TSimpleContour* next = list[i].get();
        if (current->CanAppend(next, Tol)) {
            current->AppendContour(next, false);
            list[i].reset();
            joined = true;
        } else {
            current = next;
        }
    }
    if (joined) {
        std::erase_if(list, [](const std::unique_ptr<TSimpleContour>& c) { return !c; });
        RG->InvalidateBounds();
    }
}

void TKestoCutMaker::RG_AddDashes(TSimpleContourList* RG) const
{
    if (!RG)
        return;
    TSimpleContourVec result;
    for (auto& c : RG->_List()) {
        auto pieces = TRawGeoPathBuilder::BuildDashArrayContour(c.get());
        if (!pieces) {
            result.push_back(std::move(c));
            continue;
        }
        for (auto& p : *pieces) {
            p->SetToolNo(c->ToolNo());
            result.push_back(std::move(p));
        }
    }
    RG->_List() = std::move(result);
    RG->InvalidateBounds();
}

QByteArray TKestoCutMaker::ToolSettings(int32_t tool) const
{
    int32_t force = FForce, speed = FSpeed;
    if (tool == 1) {
        force = FForce1;
        speed = FSpeed1;
    } else if (tool == 3) {
        force = FForce2;
        speed = FSpeed2;
    }
    QByteArray s;
    if (force >= 0)
        s += FDriver.EncodeForceCmd(force);
    if (speed >= 0)
        s += FDriver.EncodeSpeedCmd(speed);
    return s;
}

QByteArray TKestoCutMaker::SimpleEncodePltFile(TCutfileGeo* CutGeo, TSimpleContourList* Rg) const
{
    if (!CutGeo || !Rg)
        return QByteArray();
    int32_t tool = Rg->ContourCount() > 0 && Rg->GetContour(0)->ToolNo() == 1 ? 1 : 2;
    float bladeOffset = 0, overCut = 0;
    if (double(FBladeOS) > 0.025) {
        bladeOffset = FBladeOS;
        overCut = FOverCut;
    }
    qsizetype points = 0;
    for (const auto& c : Rg->_List())
        points += c->Count();
    TCommandText text(16 * points + 1024); // about what the points take; grows when more
    auto add = [&text](const QByteArray& a) { text.Add(a); };
    add("IN;");
    const TBounds2D bounds = CutGeo->Bounds();
    if (CutGeo->HasArms()) {
        add("PA;BD:103,0;IN;");
        if (FSpeed >= 1 && FSpeed <= 13)
            add("US" + QByteArray::number(FSpeed) + ";");
        add("TB26," + QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(40.0, CutGeo->MarkHeight()))) + "," +
            QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(40.0, CutGeo->MarkWidth()))) + ";CT1;IN;PU;");
    } else {
        add("FSIZE" + QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(40.0, bounds.Max.Y))) + "," +
            QByteArray::number(qlonglong(TCutDriver::ToPlotterUnits(40.0, bounds.Max.X))) + ";");
    }
    add("U ");
    add(ToolSettings(tool));

    TBladeOffseter bo;
    bo.SetBladeOffset(bladeOffset);
    bo.SetOverCut(overCut);
    bo.SetMinSwapDistMM(1.0f);
    bo.SetCurrentBladePos(TPointF(0, 1));
    TPointF bladeVec = kStartBladeVec;
    TSimpleContour comp; // each contour's compensated path in turn, in the room of the last

    auto& list = Rg->_List();
    for (size_t k = 0; k < list.size(); ++k) {
        TSimpleContour* c = list[k].get();
        // Ordered contours lie anywhere in memory: the next ones are fetched while this one is
        // worked on (the contour two ahead, the points of the one after this).
        if (k + 2 < list.size())
            __builtin_prefetch(list[k + 2].get());
        if (k + 1 < list.size())
            __builtin_prefetch(list[k + 1]->List().data());
        const int32_t t = c->ToolNo() <= 0 ? 2 : c->ToolNo();
        if (t != tool) {
            tool = t;
            add(ToolSettings(tool));
        }
        c->RemoveDuplicatePts(0.025f);
        if (c->Count() < 2)
            continue;
        const TSimpleContour* src = c;
        if (bladeOffset > 0) {
            const bool dontFlip = bo.CO_DontFlip(), noAutoCycle = bo.CO_NoAutoCycle();
            if (!bo.CO_NoAutoCycle())
                c->AutoCycelToBestHorizontalStartPos(bo.IsJobAxis());
            const bool compensated = bo.ApplyBladeOffsetInto(c, bladeVec, comp);
            bo.SetCO_DontFlip(dontFlip);
            bo.SetCO_NoAutoCycle(noAutoCycle);
            if (compensated)
                src = &comp;
        }
        for (int32_t i = 0; i < src->Count(); ++i)
            text.Wrote(FDriver.WriteLineto(text.Room(TCutDriver::kLinetoMax), src->PtAt(i), i == 0));
    }
    const float h = FAdvance ? bounds.Max.Y - bounds.Min.Y : 0.0f;
    add(FDriver.EncodeEndCmd(TPointF(0, h)));
    return text.Take();
}

QByteArray TKestoCutMaker::BuildPltFile(TCutfileGeo* CutGeo) const
{
    if (!CutGeo)
        return QByteArray();
    auto rg = BuildRawGeo(CutGeo);
    if (!rg)
        return QByteArray();
    if (FCuttingOrder > 0)
        RG_SortRawGeoCutOrder(rg.get(), FCuttingOrder, true, 50.0f);
    RG_AutoJoin(rg.get(), 0.1f);
    RG_AddDashes(rg.get());
    auto leadIn = std::make_unique<TSimpleContour>();
    leadIn->AddPt(0, 0.5f);
    leadIn->AddPt(0, 0);
    rg->_List().insert(rg->_List().begin(), std::move(leadIn));
    rg->InvalidateBounds();
    return SimpleEncodePltFile(CutGeo, rg.get());
}
