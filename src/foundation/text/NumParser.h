#pragma once
// The expression parser behind every typed length, position, angle and point size: arithmetic with
// decimal and hexadecimal numbers, mixed fractions, exponents, brackets, functions, user constants
// and units written after numbers (1 1/2 in, 10 cm + 3 mm, 5' 6").
#include <QString>
#include <cstdint>
#include <vector>

enum TTokenType {
    ttNone,     // nothing; dropped when evaluated
    ttChar,     // any other character, by its code
    ttValue,    // an evaluated number
    ttGap,      // a blank
    ttDigit,    // 0..9
    ttDP,       // the locale's decimal separator
    ttNeg,      // "-" before classification
    ttUnit,     // a unit name, by unit number
    ttE,        // the exponent letter
    ttFrac,     // "/" before classification
    ttBinary,   // + - * / ^ (index 1 2 3 4 5)
    ttFunction, // function number 10..17
    ttConstant, // user constant, by number
    ttGroup,    // "("
    ttUngroup,  // ")"
    ttUnaryNeg, // a minus that negates the operand after it (after an operator or bracket)
};

class TToken {
public:
    TToken(TTokenType aType, int32_t aTokenIndex);

    TTokenType TokenType() const { return FTokenType; }
    void SetTokenType(TTokenType Value);
    int32_t TokenIndex() const { return FTokenIndex; }
    void SetTokenIndex(int32_t v) { FTokenIndex = v; }
    bool Numeric() const { return FNumeric; }
    void SetNumeric(bool v) { FNumeric = v; }
    int32_t Level() const { return FLevel; }
    int32_t GroupLevel() const { return FGroupLevel; }
    void SetGroupLevel(int32_t v) { FGroupLevel = v; }
    double Value() const { return FValue; }
    void SetValue(double v) { FValue = v; }

private:
    TTokenType FTokenType = ttNone;
    int32_t FTokenIndex = 0;
    bool FNumeric = false;
    int32_t FLevel = 0;
    int32_t FGroupLevel = 0;
    double FValue = 0;
};

struct TFixedUnit {
    QString Alias;
    double Scale = 0; // millimetres per unit for units; the value for constants
};
using TFixedUnitArray = std::vector<TFixedUnit>;

class TNumParser {
public:
    TNumParser() = default;

    // Parses S; a number without a unit counts DefUnits base units. On success Value() is the
    // result in base units. Never raises: a text that is no valid expression, a division by zero,
    // a function outside its domain or a result outside MinValue..MaxValue gives false.
    bool ParseString(const QString& S, double DefUnits);
    double Value() const { return FValue; }

    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double v) { FMaxValue = v; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double v) { FMinValue = v; }
    bool UseSizeUnits() const { return FUseSizeUnits; }
    void SetUseSizeUnits(bool v) { FUseSizeUnits = v; }
    const TFixedUnitArray& UserConstants() const { return FFixedConstArray; }
    void SetUserConstants(const TFixedUnitArray& v) { FFixedConstArray = v; }
    const TFixedUnitArray& CustomUnits() const { return FCustomUnitArray; }
    void SetCustomUnits(const TFixedUnitArray& v) { FCustomUnitArray = v; }

    // The built-in units, numbers 0..31; custom units follow from 32.
    static const TFixedUnitArray& BuiltInUnits();

private:
    void PreProcess();
    void Tokenize();
    void AddWord(const QString& word);
    void Classify();
    void GroupNumbers();
    bool RunValue(size_t first, size_t last, double& value);
    void MergeSigns();
    bool Evaluate(double& result);
    void Reduce(std::vector<TToken>& span);
    double UnitScale(int32_t unitNo) const;
    bool OperatorBefore(size_t i) const;

    QString FString;
    std::vector<TToken> FTokens;
    double FValue = 0;
    double FDefaultUnits = 1;
    double FInvDefUnits = 1;
    TFixedUnitArray FFixedConstArray;
    double FMaxValue = 1e16;
    double FMinValue = 0;
    TFixedUnitArray FCustomUnitArray;
    bool FUseSizeUnits = true;
    bool FFailed = false; // a step met an invalid operation (division by zero, domain error)
};
