/*
 * Converts lengths between job coordinates, millimetres and the user's unit, and turns them into
 * text and back. A job value times FScale is millimetres; FJobtoUnitScale folds the unit's own
 * factor into that, so a change of scale or unit recomputes it together with its inverse. Typed
 * lengths go through the number parser to millimetres and then to job units, while lengths to be
 * shown go from job units to the user's unit and on to TUserUnit for formatting. One instance,
 * made on first use, serves the whole process.
 */
#include "foundation/units/GlobalUnits.h"
#include "foundation/text/NumParser.h"
#include "foundation/text/UserLocale.h"
#include "platform/Exceptions.h"
#include "platform/Types.h"
#include <cmath>

namespace {
const char* const UnitName = "QVSrc\\Common\\GLGraphics3\\General\\GlobalUnits";
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;
constexpr double MMPerPoint = 0.35277777777777775;
constexpr double PointsPerMM = 2.834645669291339;

QString Fixed(double v, int decimals) { return FormatUserNumber(v, 'f', decimals, false); }
} // namespace

TWorkSpace::TWorkSpace() : FUnits(std::make_unique<TUserUnit>()), FParser(std::make_unique<TNumParser>())
{
    FUnitType = utCustom; // so that applying millimetres is a change
    SetUnitType(utMM);
}

TWorkSpace::~TWorkSpace() = default;

// Setting the current unit again returns early, without a callback. ApplyUnitType also switches
// fraction display off, so SetDisplayFractions has to follow a change of unit, not precede it.
void TWorkSpace::SetUnitType(TUnitType Value)
{
    if (Value == FUnitType)
        return;
    FUnitType = Value;
    // A custom unit is one job unit.
    FUnits->ApplyUnitType(Value, FScale);
    // Read after ApplyUnitType, which has just replaced the unit's factor: at scale 0.01 with
    // inches, 0.01 / 25.4 gives about 0.0003937 inches per job unit.
    FJobtoUnitScale = FScale * FUnits->GetUnitScale1mm();
    FUnittoJobScale = 1 / FJobtoUnitScale;
    if (FOnUnitsChange)
        FOnUnitsChange(this);
}

// The scale is millimetres per job unit and must not be zero, as its inverse is taken.
// FSheetSizeMM and FMaxJobUnit stay as they are, so a later call of either of their setters
// computes the scale anew and replaces x. FOnUnitsChange is not called.
void TWorkSpace::SetWorksheetScale(double x)
{
    Assert(x != 0, UnitName, 1092);
    FScale = x;
    FInvScale = 1 / x;
    if (FUnitType == utCustom)
        FUnits->ApplyUnitType(utCustom, FScale);
    // With a custom unit the two factors cancel: 0.01 times 1 / 0.01 is 1. That is why the custom
    // unit is applied again before this line.
    FJobtoUnitScale = x * FUnits->GetUnitScale1mm();
    FUnittoJobScale = 1 / FJobtoUnitScale;
}

void TWorkSpace::SetMaxJobUnit(double x)
{
    FMaxJobUnit = x;
    SetWorksheetScale(FSheetSizeMM / x);
}

void TWorkSpace::SetWorksheetSizeMM(double x)
{
    FSheetSizeMM = x;
    SetWorksheetScale(x / FMaxJobUnit);
}

// Changes how point sizes are read and shown, so the listener is told as for a change of unit.
void TWorkSpace::SetIgnorePointSizes(bool Value)
{
    if (Value == FIgnorePointSizes)
        return;
    FIgnorePointSizes = Value;
    if (FOnUnitsChange)
        FOnUnitsChange(this);
}

bool TWorkSpace::DisplayFractions() const { return FUnits->DisplayFractions(); }

void TWorkSpace::SetDisplayFractions(bool Value) { FUnits->SetDisplayFractions(Value); }

QString TWorkSpace::UnitDesc() const { return FUnits->UnitDesc(); }

QString TWorkSpace::UnitSymbol() const { return FUnits->UnitSymbol(); }

// Limits the magnitude to FMaxValue and keeps the sign. NaN fails the comparison and comes back
// unchanged.
double TWorkSpace::ClampFinalValue(double FinalMM) const
{
    if (std::fabs(FinalMM) > FMaxValue)
        return FinalMM < 0 ? -FMaxValue : FMaxValue;
    return FinalMM;
}

// Clamps after scaling, while ToJobFromMM clamps before it, so in both the limit is in
// millimetres. ToUser and ToJobFromUser do not clamp.
double TWorkSpace::ToFinalMM(double JobValue) const { return ClampFinalValue(JobValue * FScale); }

double TWorkSpace::ToJobFromMM(double FinalMM) const { return ClampFinalValue(FinalMM) * FInvScale; }

double TWorkSpace::ToUser(double JobValue) const { return JobValue * FJobtoUnitScale; }

double TWorkSpace::ToJobFromUser(double UserValue) const { return UserValue * FUnittoJobScale; }

// DefUnits is the factor of the caller's default unit: millimetres per unit for lengths, radians
// per degree for angles. The parser is shared, so its limits are set before each parse.
bool TWorkSpace::Parse(const QString& Text, double DefUnits, double& Result)
{
    FParser->SetMinValue(0);
    FParser->SetMaxValue(FMaxValue);
    if (!FParser->ParseString(Text, DefUnits))
        return false;
    Result = FParser->Value();
    return true;
}

bool TWorkSpace::StrToMM(const QString& Text, double& FinalMM) { return Parse(Text, FUnits->GetUnitsPerMM(), FinalMM); }

bool TWorkSpace::StrToJobUnits(const QString& Text, double& JobValue)
{
    double mm = 0;
    if (!StrToMM(Text, mm))
        return false;
    JobValue = ToJobFromMM(mm);
    return true;
}

bool TWorkSpace::StrToJobLength(const QString& Text, double& JobValue) { return StrToJobUnits(Text, JobValue); }

bool TWorkSpace::StrToJobPosX(const QString& Text, double& JobValue) { return StrToJobUnits(Text, JobValue); }

bool TWorkSpace::StrToJobPosY(const QString& Text, double& JobValue) { return StrToJobUnits(Text, JobValue); }

bool TWorkSpace::StrToAngle(const QString& Text, double& AngleRad) { return Parse(Text, DegToRad, AngleRad); }

// With point sizes ignored the text is read as a length in the current unit; otherwise the default
// unit is the point, about 0.3528 mm.
bool TWorkSpace::StrToPointSize(const QString& Text, double& PointSize)
{
    if (FIgnorePointSizes)
        return StrToJobUnits(Text, PointSize);
    double mm = 0;
    if (!Parse(Text, MMPerPoint, mm))
        return false;
    PointSize = ToJobFromMM(mm);
    return true;
}

QString TWorkSpace::LenToStr(double JobSize, TUnitDsplOpts Options) const
{
    const bool units = (Options & udoUnits) != 0;
    return (Options & udoEditable) ? JobToEditableText(JobSize, units) : JobToDisplayText(JobSize, units);
}

QString TWorkSpace::PosXtoStr(double JobPos, TUnitDsplOpts Options) const { return LenToStr(JobPos, Options); }

QString TWorkSpace::PosYtoStr(double JobPos, TUnitDsplOpts Options) const { return LenToStr(JobPos, Options); }

QString TWorkSpace::PosDxtoStr(double JobPos, TUnitDsplOpts Options) const { return LenToStr(JobPos, Options); }

QString TWorkSpace::PosDytoStr(double JobPos, TUnitDsplOpts Options) const { return LenToStr(JobPos, Options); }

QString TWorkSpace::PtToStr(const TPointF& JobPt, TUnitDsplOpts Options) const
{
    return PosXtoStr(JobPt.X, Options) + QStringLiteral(", ") + PosYtoStr(JobPt.Y, Options);
}

QString TWorkSpace::SizeToStr(const TPointF& JobSize, TUnitDsplOpts Options) const
{
    return LenToStr(JobSize.X, Options) + QStringLiteral(" x ") + LenToStr(JobSize.Y, Options);
}

QString TWorkSpace::PointSizeToStr(double JobSize, TUnitDsplOpts Options) const
{
    if (FIgnorePointSizes)
        return LenToStr(JobSize, Options);
    // The way back from StrToPointSize: at scale 0.01, 423.333 job units are 4.23333 mm, which is
    // 12.0 points.
    QString text = Fixed(ToFinalMM(JobSize) * PointsPerMM, 1);
    if (Options & udoUnits)
        text += QStringLiteral(" pt");
    return text;
}

QString TWorkSpace::AngleToStr(double AngleRad, TUnitDsplOpts) const
{
    double degrees = AngleRad * RadToDeg;
    // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90. Infinities are kept out because
    // fmod would turn them into NaN.
    if (std::isfinite(degrees)) {
        degrees = std::fmod(degrees, 360.0); // the same as subtracting 360 while at least 360
        if (degrees <= -360)
            degrees += 360;
        degrees += 0.0; // no "-0.0"
    }
    return Fixed(degrees, 1) + QStringLiteral(" Deg.");
}

// Gives one length in four fixed units, whatever the current unit is: 304.8 mm reads as 12 in, 1
// ft and 0.333 yd.
QString TWorkSpace::LengthToHint(double JobSize) const
{
    const double mm = ToFinalMM(JobSize);
    return Fixed(mm, 2) + QStringLiteral("  mm\r") + Fixed(mm / 25.4, 3) + QStringLiteral("  in\r") +
           Fixed(mm / 304.8, 3) + QStringLiteral("  ft\r") + Fixed(mm / 914.4, 3) + QStringLiteral("  yd");
}

// The number of decimals is the one left by the last CalcRulerStep, so that call comes before the
// labels are made.
QString TWorkSpace::FormatRulerText(double JobValue) const { return FUnits->FormatRulerText(ToUser(JobValue)); }

void TWorkSpace::CalcRulerStep(double JobValue, double& StepSize, int32_t& TickCount)
{
    FUnits->CalcRulerStep(ToUser(JobValue), StepSize, TickCount);
    // The step came back in user units and is converted in place; the tick count has no unit.
    StepSize = ToJobFromUser(StepSize);
}

QString TWorkSpace::JobToDisplayText(double JobValue, bool ShowUnits) const
{
    return FUnits->FormatDisplayText(ToUser(JobValue), ShowUnits);
}

QString TWorkSpace::JobToEditableText(double JobValue, bool ShowUnits) const
{
    return FUnits->FormatEditableText(ToUser(JobValue), ShowUnits);
}

namespace {
std::unique_ptr<TWorkSpace> MakeGlobalWorkSpace()
{
    auto w = std::make_unique<TWorkSpace>();
    w->SetUnitType(utFtIn);
    // Gives an interim scale of 1000000 / 10000000 = 0.1 from the default sheet size; the next
    // call brings it to 100000 / 10000000 = 0.01.
    w->SetMaxJobUnit(10000000);
    w->SetWorksheetSizeMM(100000);
    return w;
}

std::unique_ptr<TWorkSpace>& GlobalSlot()
{
    static std::unique_ptr<TWorkSpace> slot = MakeGlobalWorkSpace();
    return slot;
}
} // namespace

TWorkSpace& GlobalWorkSpace() { return *GlobalSlot(); }

// The assignment destroys the old workspace, so references taken from GlobalWorkSpace earlier must
// not be used afterwards, and a handler set for unit changes has to be set again.
void ResetGlobalWorkSpace() { GlobalSlot() = MakeGlobalWorkSpace(); }
