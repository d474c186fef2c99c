#pragma once
// The workspace: the one converter between job coordinates and what the user reads and types, with
// the current unit of measure and the expression parser.
#include "foundation/units/UserUnit.h"
#include <QString>
#include <functional>
#include <memory>

class TNumParser;

// Display options, a set of bits (callers pass 1 for "with units").
using TUnitDsplOpts = uint32_t;
constexpr TUnitDsplOpts udoUnits = 1;    // append the unit symbol
constexpr TUnitDsplOpts udoEditable = 2; // text meant to be typed back: never fractions, trailing zeros kept

struct TPointF;

class TWorkSpace {
public:
    using TNotifyEvent = std::function<void(TWorkSpace* Sender)>;

    TWorkSpace();
    ~TWorkSpace();
    TWorkSpace(const TWorkSpace&) = delete;
    TWorkSpace& operator=(const TWorkSpace&) = delete;

    double WorksheetScale() const { return FScale; }
    void SetWorksheetScale(double x);
    double WorksheetSizeMM() const { return FSheetSizeMM; }
    void SetWorksheetSizeMM(double x);
    double MaxJobUnit() const { return FMaxJobUnit; }
    void SetMaxJobUnit(double x);
    TUserUnit& Units() { return *FUnits; }
    const TUserUnit& Units() const { return *FUnits; }
    TUnitType UnitType() const { return FUnitType; }
    void SetUnitType(TUnitType Value);
    bool IgnorePointSizes() const { return FIgnorePointSizes; }
    void SetIgnorePointSizes(bool Value);
    bool DisplayFractions() const;
    void SetDisplayFractions(bool Value);
    QString UnitDesc() const;
    QString UnitSymbol() const;
    QString GetUnitSymbol() const { return UnitSymbol(); }
    const TNotifyEvent& OnUnitsChange() const { return FOnUnitsChange; }
    void SetOnUnitsChange(TNotifyEvent e) { FOnUnitsChange = std::move(e); }

    double ClampFinalValue(double FinalMM) const;
    double ToFinalMM(double JobValue) const;
    double ToJobFromMM(double FinalMM) const;
    double ToUser(double JobValue) const;
    double ToJobFromUser(double UserValue) const;

    // Each reader returns false and leaves its output untouched when the text does not parse.
    bool StrToMM(const QString& Text, double& FinalMM);
    bool StrToJobUnits(const QString& Text, double& JobValue);
    bool StrToJobLength(const QString& Text, double& JobValue);
    bool StrToJobPosX(const QString& Text, double& JobValue);
    bool StrToJobPosY(const QString& Text, double& JobValue);
    bool StrToAngle(const QString& Text, double& AngleRad);
    bool StrToPointSize(const QString& Text, double& PointSize);

    QString LenToStr(double JobSize, TUnitDsplOpts Options) const;
    QString PosXtoStr(double JobPos, TUnitDsplOpts Options) const;
    QString PosYtoStr(double JobPos, TUnitDsplOpts Options) const;
    QString PosDxtoStr(double JobPos, TUnitDsplOpts Options) const;
    QString PosDytoStr(double JobPos, TUnitDsplOpts Options) const;
    QString PtToStr(const TPointF& JobPt, TUnitDsplOpts Options) const;
    QString SizeToStr(const TPointF& JobSize, TUnitDsplOpts Options) const;
    QString PointSizeToStr(double JobSize, TUnitDsplOpts Options) const;
    QString AngleToStr(double AngleRad, TUnitDsplOpts Options) const;
    QString LengthToHint(double JobSize) const;
    QString FormatRulerText(double JobValue) const;
    void CalcRulerStep(double JobValue, double& StepSize, int32_t& TickCount);
    QString JobToDisplayText(double JobValue, bool ShowUnits) const;
    QString JobToEditableText(double JobValue, bool ShowUnits) const;

private:
    bool Parse(const QString& Text, double DefUnits, double& Result);

    double FScale = 1;
    double FInvScale = 1;
    double FJobtoUnitScale = 1;
    double FUnittoJobScale = 1;
    double FMaxValue = 1e12;
    double FSheetSizeMM = 1000000;
    double FMaxJobUnit = 1000000;
    std::unique_ptr<TUserUnit> FUnits;
    TUnitType FUnitType = utMM;
    std::unique_ptr<TNumParser> FParser;
    TNotifyEvent FOnUnitsChange;
    bool FIgnorePointSizes = false;
};

// The process-wide workspace, made on first use as the program starts it: feet and inches,
// MaxJobUnit 10000000, WorksheetSizeMM 100000 (scale 0.01).
TWorkSpace& GlobalWorkSpace();
// Replaces the global workspace by a fresh one (tests).
void ResetGlobalWorkSpace();
