#pragma once
// The cut maker: job paths -> cut geometry -> flattened, ordered, joined, dashed and
// blade-compensated polylines -> the cutter's command text (1/40 mm, plotter X = job Y).
#include "cutting/CutGeoClass.h"
#include "cutting/CutSettings.h"
#include <QByteArray>
#include <algorithm>
#include <QString>
#include <vector>

// Encoder of single cutter commands. Plain ASCII; integers without locale.
class TCutDriver {
public:
    TCutDriver() = default;
    static std::unique_ptr<TCutDriver> create() { return std::make_unique<TCutDriver>(); }

    float XScale() const { return FXScale; }
    void SetXScale(float v) { FXScale = v; }
    float YScale() const { return FYScale; }
    void SetYScale(float v) { FYScale = v; }

    // px = YScale * y, py = XScale * x, rounded half to even; no clamping (64-bit so that no value
    // wraps; a non-finite coordinate gives 0).
    void JobToPlotter(const TPointF& pt, int64_t& px, int64_t& py) const;
    QByteArray EncodeLineto(const TPointF& pt, bool isFirst) const;
    // The same written at `at` (room for kLinetoMax bytes); returns the end.
    static constexpr int kLinetoMax = 44; // 'U', two signed 64-bit numbers, ',' and ' '
    char* WriteLineto(char* at, const TPointF& pt, bool isFirst) const;
    QByteArray EncodeForceCmd(int32_t ForceVal) const;
    QByteArray EncodeSpeedCmd(int32_t SpeedVal) const;
    QByteArray EncodeEndCmd(const TPointF& jpt) const;
    QByteArray EncodeToolCmd(int32_t ToolHead) const;
    bool DecodeQR(const QString& sRes, QString& QRCode, bool& IsRev) const;

    // Value times scale (steps per mm), rounded as the coordinates are.
    static int64_t ToPlotterUnits(double scale, double value);

private:
    float FXScale = float(TCutSettings::KStepsPerMM);
    float FYScale = float(TCutSettings::KStepsPerMM);
};

class TKestoCutMaker {
public:
    TKestoCutMaker() = default;

    // Takes the settings' blade offset and overcut, and each force and speed above 0 (a 0 leaves
    // the maker's own).
    void Apply(const TCutSettings& S);
    float OverCut() const { return FOverCut; }
    void SetOverCut(float v) { FOverCut = v; }
    float BladeOffsetMM() const { return FBladeOffsetMM; }
    void SetBladeOffsetMM(float v) { FBladeOffsetMM = v; }
    bool Advance() const { return FAdvance; }
    void SetAdvance(bool v) { FAdvance = v; }
    int32_t Speed() const { return FSpeed; }
    void SetSpeed(int32_t v) { FSpeed = v; }
    int32_t Force() const { return FForce; }
    void SetForce(int32_t v) { FForce = v; }
    int32_t CuttingOrder() const { return FCuttingOrder; }
    void SetCuttingOrder(int32_t v) { FCuttingOrder = v; }
    int32_t Speed1() const { return FSpeed1; }
    void SetSpeed1(int32_t v) { FSpeed1 = v; }
    int32_t Force1() const { return FForce1; }
    void SetForce1(int32_t v) { FForce1 = v; }
    int32_t Speed2() const { return FSpeed2; }
    void SetSpeed2(int32_t v) { FSpeed2 = v; }
    int32_t Force2() const { return FForce2; }
    void SetForce2(int32_t v) { FForce2 = v; }
    const TCutDriver& Driver() const { return FDriver; }
    // Threads that flatten, order and encode a large job (0: one per core the process may run
    // on, at most 8, fewer where other work keeps them busy, see JobThreads.h; 1: the calling
    // thread alone). The command text is the same for every count.
    int32_t Threads() const { return FThreads; }
    void SetThreads(int32_t v) { FThreads = v; }

    // One cut contour per path (nullptr entries skipped); an empty result for no list or no paths.
    TCutfileGeoRef BuildSimpleCutFileGeo(const std::vector<const TGPGraphicsPath*>* TLPaths) const;
    std::unique_ptr<TSimpleContourList> BuildRawGeo(TCutfileGeo* CutGeo) const;
    void RG_SortRawGeoCutOrder(TSimpleContourList* RG, int32_t Method, bool InsidesFirst, float StepSize) const;
    void RG_AutoJoin(TSimpleContourList* RG, float Tol) const;
    void RG_AddDashes(TSimpleContourList* RG) const;
    QByteArray SimpleEncodePltFile(TCutfileGeo* CutGeo, TSimpleContourList* Rg) const;
    // Nothing for a job whose command text would pass MaxJobText() (see JobTextRefused).
    QByteArray BuildPltFile(TCutfileGeo* CutGeo) const;

    // The most command text a job may make. A larger job is refused before it is ordered, or its
    // text (or its dash pieces) made: BuildPltFile gives nothing and JobTextRefused the estimated
    // size. One whose text passes it all the same is refused once its text gets there
    // (JobTextRefused: the bytes written by then).
    static constexpr qint64 kMaxJobText = qint64(64) << 20;
    qint64 JobTextRefused() const { return FJobTextRefused; }
    // The limit this maker keeps to, kMaxJobText unless set lower (the fuzz target's jobs, so that
    // one that reaches it is quick to replay).
    void SetMaxJobText(qint64 Bytes) { FMaxJobText = std::clamp<qint64>(Bytes, 1, kMaxJobText); }
    qint64 MaxJobText() const { return FMaxJobText; }
    // About the bytes of the command text of RG's flattened contours, without ordering,
    // compensating or dashing them: the points the encoder keeps, each as wide as its own
    // coordinates, the blade's pivots at sharp corners and into each contour, the overcut past the
    // start of closed contours, and the dash pieces' ends, pivots and corners. Linear in the
    // points (on the job's threads where it is large). Saturates far above kMaxJobText.
    qint64 EstimateTextBytes(const TSimpleContourList& RG) const;
    // Bytes of command text this thread copied into a larger buffer so far (the text written on
    // one thread starts in room for its estimate and grows only past it).
    static uint64_t TextBytesMoved();

    // The blade direction assumed before the first contour: the blade trails towards +Y, as after
    // a move towards -Y, which is the direction of the lead-in (so the lead-in needs no pivot).
    static constexpr TPointF kStartBladeVec{0, 1};

private:
    QByteArray ToolSettings(int32_t tool) const;
    // SimpleEncodePltFile, letting go of each contour once it is written where `release`.
    // `expected`: about the bytes the text will take (0: not known).
    QByteArray EncodeCommandText(TCutfileGeo* CutGeo, TSimpleContourList* Rg, bool release,
                                 qint64 expected = 0) const;

    float FOverCut = TCutSettings::KBladeOverCutMM;
    float FBladeOffsetMM = TCutSettings::KDefaultBladeOffsetMM;
    bool FAdvance = true;
    int32_t FSpeed = -1;
    int32_t FForce = -1;
    int32_t FCuttingOrder = 3;
    TCutDriver FDriver;
    int32_t FSpeed1 = 0;
    int32_t FForce1 = 0;
    int32_t FSpeed2 = 0;
    int32_t FForce2 = 0;
    int32_t FThreads = 0;
    mutable qint64 FJobTextRefused = 0;
    qint64 FMaxJobText = kMaxJobText;
};
