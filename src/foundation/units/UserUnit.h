/*
 * Declares the unit of measure with its factors, symbols, formatting options and ruler setup. The
 * object holds no sensible factors until ApplyUnitType or one of the default setters has run;
 * after that, single options can be changed through the plain setters, which store a value and
 * recompute nothing. The next ApplyUnitType overwrites most of them.
 */
#pragma once
// The unit of measure in which lengths are shown to the user, its value texts (decimals, fractions
// such as 3 1/2, feet and inches such as 2' 6") and its ruler steps.
#include <QString>
#include <cstdint>

// The values index the table in ApplyUnitType, so a new unit needs a row at the same position, and
// utCustom has to stay last because it is the upper bound of the range check.
enum TUnitType { utMM, utCm, utM, utIn, utFt, utFtIn, utYards, utPixels, utCustom };

// How ruler steps are rounded.
enum TRulerBase { rbNone, rbBase10, rbBase2, rbBase3, rbBase6, rbBase12 };
// rbsNone and rbsCustom define no ranges of their own: SetRulerBaseStyle then leaves all three
// empty and CalcRulerStep yields a step of 0.
enum TRulerBaseStyle { rbsNone, rbsMetric, rbsInches, rbsFeet, rbsCustom };

// Values passed to the formatters and to CalcRulerStep are already in this unit; GetUnitValue
// converts from millimetres. For feet and inches the unit is the inch, and feet appear only in the
// text.
class TUserUnit {
public:
    TUserUnit() = default;

    // Units in one millimetre, about 0.03937 for inches. It is 0 before a unit has been applied,
    // so its inverse must not be taken then.
    double GetUnitScale1mm() const { return FUnitScale1mm; }
    // Millimetres in one unit, 25.4 for inches: the inverse of GetUnitScale1mm.
    double GetUnitsPerMM() const { return FUnitsPerMM; }
    double GetUnitValue(double ActualValueMM) const { return FUnitScale1mm * ActualValueMM; }

    // Fills every field for a unit type. CustomUnitsPerMM gives the millimetres of one utCustom
    // unit (the workspace passes the millimetres of one job unit).
    void ApplyUnitType(TUnitType aType, double CustomUnitsPerMM = 1);
    void SetMetricDefaults();
    void SetInchDefaults();

    QString FormatValue(double UnitValue, int32_t Decimals) const;
    QString FormatFraction(double UnitValue) const;
    // Decimals is ignored where Fractions is set, and the zeros flag matters only for decimal text
    // without major units.
    QString FormatMulti(double UnitValue, int32_t Decimals, bool Fractions, bool ShowUnits,
                        bool aKeepFractionTrailiningZeroes) const;
    QString FormatDisplayText(double UnitValue, bool ShowUnits) const;
    // Never fractions and trailing zeros kept, so the text can be typed back.
    QString FormatEditableText(double UnitValue, bool ShowUnits) const;
    QString FormatRulerText(double UnitValue) const;
    // Not const: besides its two outputs it stores FRulerDP for FormatRulerText.
    void CalcRulerStep(double UnitValue, double& StepSize, int32_t& TickCount);

    TRulerBaseStyle RulerBaseStyle() const { return FRulerBaseStyle; }
    void SetRulerBaseStyle(TRulerBaseStyle Value);

    TUnitType UnitType() const { return FUnitType; }
    // Changes the stored type only; factors, symbols and ruler setup stay those of the old unit.
    // Use ApplyUnitType to switch units.
    void SetUnitType(TUnitType v) { FUnitType = v; }
    int32_t MajorValue() const { return FMajorValue; }
    // Minor units in one major unit. With 0 no major part is split off, even when ShowMajorUnits
    // is on.
    void SetMajorValue(int32_t v) { FMajorValue = v; }
    const QString& UnitDesc() const { return FUnitDesc; }
    void SetUnitDesc(const QString& v) { FUnitDesc = v; }
    const QString& UnitSymbol() const { return FUnitSymbol; }
    void SetUnitSymbol(const QString& v) { FUnitSymbol = v; }
    const QString& MajorSymbol() const { return FMajorSymbol; }
    void SetMajorSymbol(const QString& v) { FMajorSymbol = v; }
    double RulerRange1Min() const { return FRulerRange1Min; }
    double RulerRange1Max() const { return FRulerRange1Max; }
    double RulerRange2Min() const { return FRulerRange2Min; }
    double RulerRange2Max() const { return FRulerRange2Max; }
    double RulerRange3Min() const { return FRulerRange3Min; }
    double RulerRange3Max() const { return FRulerRange3Max; }
    TRulerBase RulerBase1() const { return FRulerBase1; }
    TRulerBase RulerBase2() const { return FRulerBase2; }
    TRulerBase RulerBase3() const { return FRulerBase3; }
    int32_t RulerTicks1() const { return FRulerTicks1; }
    int32_t RulerTicks2() const { return FRulerTicks2; }
    int32_t RulerTicks3() const { return FRulerTicks3; }
    int32_t RulerDP() const { return FRulerDP; }
    bool RulerFractions() const { return FRulerFractions; }
    // SetRulerBaseStyle sets this flag as well, so call it before this setter.
    void SetRulerFractions(bool v) { FRulerFractions = v; }
    int32_t DecimalPlaces() const { return FDP; }
    void SetDecimalPlaces(int32_t v) { FDP = v; }
    bool DisplayFractions() const { return FDisplayFractions; }
    void SetDisplayFractions(bool v) { FDisplayFractions = v; }
    double FractionTol() const { return FFractionTol; }
    void SetFractionTol(double v) { FFractionTol = v; }
    int32_t MaxDenominator() const { return FMaxDenominator; }
    // ApplyUnitType puts this back to 1000 or 32, unlike the fraction tolerance, which it leaves
    // alone.
    void SetMaxDenominator(int32_t v) { FMaxDenominator = v; }
    bool KeepFractionTrailingZeroes() const { return FKeepFractionTrailingZeroes; }
    void SetKeepFractionTrailingZeroes(bool v) { FKeepFractionTrailingZeroes = v; }
    bool ShowMajorUnits() const { return FShowMajorUnits; }
    void SetShowMajorUnits(bool v) { FShowMajorUnits = v; }
    bool DisplayRulerUnits() const { return FDisplayRulerUnits; }
    void SetDisplayRulerUnits(bool v) { FDisplayRulerUnits = v; }

private:
    double NiceStep(double v, TRulerBase base) const;
    void SetScales(double mmPerUnit);

    double FUnitScale1mm = 0;
    double FUnitsPerMM = 0;
    TUnitType FUnitType = utMM;
    int32_t FMajorValue = 0;
    QString FUnitDesc;
    QString FUnitSymbol;
    QString FMajorSymbol;
    // CalcRulerStep picks the first range whose maximum is not below the value, and raises a value
    // under that range's minimum to the minimum.
    double FRulerRange1Min = 0, FRulerRange1Max = 0;
    double FRulerRange2Min = 0, FRulerRange2Max = 0;
    double FRulerRange3Min = 0, FRulerRange3Max = 0;
    TRulerBase FRulerBase1 = rbNone, FRulerBase2 = rbNone, FRulerBase3 = rbNone;
    int32_t FRulerTicks1 = 0, FRulerTicks2 = 0, FRulerTicks3 = 0;
    // Decimals of the ruler labels, derived from the last step computed.
    int32_t FRulerDP = 0;
    bool FRulerFractions = false;
    TRulerBaseStyle FRulerBaseStyle = rbsNone;
    int32_t FDP = 3;
    // Significant digits in FormatValue, but decimal places where FormatMulti rounds its input.
    int32_t FPrecision = 8;
    bool FDisplayFractions = false;
    // Largest difference, in units, at which a fraction or a whole number still stands for the
    // value. FormatMulti also leaves out a minor part no larger than this.
    double FFractionTol = 0.0001;
    int32_t FMaxDenominator = 32;
    bool FKeepFractionTrailingZeroes = true;
    bool FShowMajorUnits = false;
    bool FDisplayRulerUnits = false;
};

// Number texts in the user's locale: Decimals decimals of the value rounded to Precision
// significant digits, with or without the locale's thousands separators.
QString FormatFixedNumber(double Value, int32_t Precision, int32_t Decimals, bool Thousands);
