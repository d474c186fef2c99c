/*
 * Evaluates a typed expression with numbers, fractions, units, functions and brackets, such as "1
 * 3/4 in + 2*(3+4)", to one double. ParseString drives the stages in a fixed order: clean the
 * text, split it into tokens, settle ambiguous tokens by their neighbours, fold runs of number
 * parts into single values, merge signs, then evaluate brackets from the inside out. The stages
 * pass their work on through FString and FTokens. FFailed marks errors that end the whole parse,
 * such as a division by zero, while a number run that merely can't be read is dropped. Inside the
 * parser, amounts are counted in the caller's default unit.
 */
#include "foundation/text/NumParser.h"
#include "foundation/base/FloatMath.h"
#include "foundation/text/UserLocale.h"
#include <cmath>
#include <limits>

namespace {

// Operator and function codes are stored in a token's index; the token type tells which of the two
// sets applies.
enum : int32_t { opPlus = 1, opMinus = 2, opTimes = 3, opDivide = 4, opPower = 5 };
enum : int32_t { fnLn = 10, fnExp, fnSin, fnCos, fnTan, fnLog, fnSqrt, fnSqr };

// Must stay in the order of the fn codes, because AddWord computes the code as fnLn plus the
// position here: "sin" is at 2, so it gets 12, fnSin.
const char* const FunctionNames[] = {"ln", "exp", "sin", "cos", "tan", "log", "sqrt", "sqr"};

// PowerS where the power is defined: false for a negative base with a fractional exponent and
// for results that are no finite 32-bit float (zero to a negative power, overflow).
float CheckedPowerS(float base, float e, bool& ok)
{
    // A negative base needs a whole exponent: (-8)^0.5 is refused here, while (-8)^2 goes on.
    if (base < 0 && std::trunc(e) != e) {
        ok = false;
        return 0;
    }
    try {
        const float r = PowerS(base, e);
        ok = std::isfinite(r);
        return r;
    } catch (const Exception&) {
        ok = false;
        return 0;
    }
}

// Positions outside the text count as no digit, so callers can look ahead past the end without
// checks of their own.
bool IsDigit(const QString& s, qsizetype i) { return i >= 0 && i < s.size() && s[i] >= u'0' && s[i] <= u'9'; }

// The locale's grouping marks go, and either "." or "," elsewhere is the decimal mark: a mark
// groups only where it can (a digit before it and exactly three digits after it), so "1.23 mm"
// is 1.23 under a comma locale while "1.234,5" is 1234.5.
QString NormaliseSeparators(QString s, const QLocale& locale)
{
    const QString group = locale.groupSeparator();
    const QString dp = locale.decimalPoint();
    const QChar decimal = dp.size() == 1 ? dp[0] : QChar(u'.');
    QChar groupMark;
    if (group.size() == 1)
        groupMark = group[0];
    else if (!group.isEmpty())
        s.remove(group);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool mark = c == u'.' || c == u',';
        // A grouping mark that is neither "." nor ",", such as a no-break space, is always
        // dropped. A "." or "," is dropped only where it really groups.
        if (c == groupMark) {
            // The last test rejects a fourth digit. With "." as the grouping mark, "1.234" becomes
            // 1234, but in "1.2345" the mark is read as the decimal mark.
            const bool grouping =
                IsDigit(s, i - 1) && IsDigit(s, i + 1) && IsDigit(s, i + 2) && IsDigit(s, i + 3) && !IsDigit(s, i + 4);
            if (mark && !grouping)
                out.append(decimal);
            continue;
        }
        out.append(mark ? decimal : c);
    }
    return out;
}

bool IsOneOf(TTokenType t, std::initializer_list<TTokenType> types)
{
    for (TTokenType x : types)
        if (t == x)
            return true;
    return false;
}

} // namespace

// The index has to be set before SetTokenType runs, because the level of a binary operator is
// derived from it. Digits, decimal marks and "e" are number parts from the start; Classify decides
// for gaps, units, signs and slashes.
TToken::TToken(TTokenType aType, int32_t aTokenIndex) : FTokenIndex(aTokenIndex)
{
    SetTokenType(aType);
    FNumeric = aType == ttDigit || aType == ttDP || aType == ttE;
}

void TToken::SetTokenType(TTokenType Value)
{
    FTokenType = Value;
    switch (Value) {
    case ttBinary:
        // * and / share a rank and are taken from the left (8/2*2 = 8).
        switch (FTokenIndex) {
        // Minus ranks above plus so that 10-2+3 gives (10-2)+3 = 11. If plus went first, the
        // result would be 10-5 = 5.
        case opPlus: FLevel = 1; break;
        case opMinus: FLevel = 2; break;
        case opTimes:
        case opDivide: FLevel = 3; break;
        // Equal levels are taken from the left, so 2^3^2 is (2^3)^2 = 64.
        case opPower: FLevel = 5; break;
        default: FLevel = 0; break;
        }
        break;
    // A negation ranks below the power, so in 2*-3^2 the power is taken first and the result is
    // -18.
    case ttUnaryNeg: FLevel = 4; break;
    case ttFunction: FLevel = 6; break;
    default: FLevel = 0; break;
    }
}

// Scales are relative to the millimetre, whose scale is 1. A unit token stores its position in
// this list, and aliases are compared with lower-case text, so new aliases must be in lower case.
const TFixedUnitArray& TNumParser::BuiltInUnits()
{
    static const TFixedUnitArray units = {
        {"mil", 0.0254},    {"in", 25.4},        {"i", 25.4},       {"inch", 25.4},     {"inches", 25.4},
        {"\"", 25.4},       {"ft", 304.8},       {"f", 304.8},      {"foot", 304.8},    {"feet", 304.8},
        {"'", 304.8},       {"hand", 101.6},     {"yd", 914.4},     {"y", 914.4},       {"yrd", 914.4},
        {"yard", 914.4},    {"links", 201.168},  {"pace", 1524},    {"fathom", 1828.8}, {"rod", 5029.2},
        {"chain", 20116.8}, {"furlong", 201168}, {"mile", 1609344}, {"mi", 1609344},    {"leage", 4828032},
        {"um", 0.001},      {"mm", 1},           {"cm", 10},        {"dm", 100},        {"m", 1000},
        {"km", 1000000},    {"pt", 25.4 / 72},
    };
    return units;
}

// Unit numbers run through the built-in list first and then through the caller's own units. With
// 32 built-in entries, number 32 is the first custom unit. A number outside both lists scales by
// 1.
double TNumParser::UnitScale(int32_t unitNo) const
{
    const auto& builtIn = BuiltInUnits();
    if (unitNo >= 0 && unitNo < int32_t(builtIn.size()))
        return builtIn[size_t(unitNo)].Scale;
    const int32_t custom = unitNo - int32_t(builtIn.size());
    if (custom >= 0 && custom < int32_t(FCustomUnitArray.size()))
        return FCustomUnitArray[size_t(custom)].Scale;
    return 1;
}

// A number without a unit counts in the default unit, and the result is in the scale of the unit
// table. With DefUnits 10, "2" gives 20, and "1 in" becomes 25.4 / 10 = 2.54 inside the parser and
// 25.4 at the end. On failure FValue stays 0.
bool TNumParser::ParseString(const QString& S, double DefUnits)
{
    FValue = 0;
    FFailed = false;
    FString = S;
    FTokens.clear();
    // DefUnits is a divisor below, so zero and non-finite values are refused first.
    if (DefUnits == 0 || !std::isfinite(DefUnits))
        return false;
    FDefaultUnits = DefUnits;
    FInvDefUnits = 1 / DefUnits;

    PreProcess();
    Tokenize();
    Classify();
    GroupNumbers();
    MergeSigns();
    double result = 0;
    bool ok = !FFailed && Evaluate(result);
    FTokens.clear();
    if (!ok)
        return false;
    result *= DefUnits;
    // The limits apply to the magnitude after scaling, so a negative result is measured without
    // its sign. This also stops an infinite number that no operator has touched.
    if (!std::isfinite(result) || std::fabs(result) < FMinValue || std::fabs(result) > FMaxValue)
        return false;
    FValue = result;
    return true;
}

// Lowers ASCII letters, joins blanks, settles the separators and rewrites hexadecimal numbers in
// decimal. The later stages rely on it: Tokenize recognises only lower-case letters and a single
// decimal mark.
void TNumParser::PreProcess()
{
    const QLocale& locale = UserLocale();
    QString s;
    s.reserve(FString.size());
    for (QChar c : FString)
        s.append(c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c);
    // One left-to-right pass: four blanks become two.
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    s = NormaliseSeparators(s, locale);

    if (s.contains(u'$')) {
        QString out;
        qsizetype i = 0;
        while (i < s.size()) {
            if (s[i] != u'$') {
                out.append(s[i++]);
                continue;
            }
            // Takes the longest run of hexadecimal digits, so "$ff" becomes "255" and "$10 mm"
            // becomes "16 mm". The letters a to f belong to the run, so a blank must separate a
            // unit such as "ft".
            qsizetype j = i + 1;
            while (j < s.size() && ((s[j] >= u'0' && s[j] <= u'9') || (s[j] >= u'a' && s[j] <= u'f')))
                ++j;
            bool converted = false;
            const uint value = s.mid(i + 1, j - i - 1).toUInt(&converted, 16);
            // A "$" without digits, or with a value beyond 32 bits, leaves nothing in the text.
            if (j > i + 1 && converted)
                out.append(QString::number(value));
            i = j;
        }
        s = out;
    }
    FString = s;
}

// Looks a finished word up and appends at most one token. A unit overrides a function or "e" of
// the same name, and a constant is tried only when nothing else matched. An unknown word adds no
// token, so "5 foo" still reads as 5.
void TNumParser::AddWord(const QString& word)
{
    if (word.isEmpty())
        return;
    bool made = false;
    TToken token(ttNone, 0);
    if (word == u"e") {
        token = TToken(ttE, 0);
        made = true;
    } else {
        for (int i = 0; i < 8; ++i)
            if (word == QLatin1String(FunctionNames[i])) {
                token = TToken(ttFunction, fnLn + i);
                made = true;
                break;
            }
    }
    bool unit = false;
    if (FUseSizeUnits) {
        const auto& builtIn = BuiltInUnits();
        for (size_t i = 0; i < builtIn.size() && !unit; ++i)
            if (word == builtIn[i].Alias) {
                token = TToken(ttUnit, int32_t(i));
                unit = true;
            }
    }
    // The text is in lower case by now, so names given by callers are compared in lower case too.
    for (size_t i = 0; i < FCustomUnitArray.size() && !unit; ++i)
        if (word == FCustomUnitArray[i].Alias.toLower()) {
            token = TToken(ttUnit, int32_t(BuiltInUnits().size() + i));
            unit = true;
        }
    if (!unit && !made) {
        for (size_t i = 0; i < FFixedConstArray.size(); ++i)
            if (word == FFixedConstArray[i].Alias.toLower()) {
                token = TToken(ttConstant, int32_t(i));
                made = true;
                break;
            }
    }
    if (made || unit)
        FTokens.push_back(token);
}

// Splits the text character by character. Letters and quote marks are gathered into a word, which
// the next other character closes, so the word's token comes before that character's own. Minus
// and slash get provisional types, because their meaning depends on neighbours that aren't known
// yet.
void TNumParser::Tokenize()
{
    const QString dp = UserLocale().decimalPoint();
    const QChar decimal = dp.isEmpty() ? QChar(u'.') : dp[0];
    QString word;
    int32_t depth = 0;
    const auto tagDepth = [this](int32_t d, size_t from) {
        for (size_t k = from; k < FTokens.size(); ++k)
            FTokens[k].SetGroupLevel(d);
    };
    for (QChar c : FString) {
        // One character can add two tokens, the finished word and its own, so the depth is applied
        // to everything from this position on.
        const size_t before = FTokens.size();
        // Quote marks count as letters because they are aliases for inch and foot: 5'6" gives the
        // digit 5, a unit, the digit 6 and a unit.
        if ((c >= u'a' && c <= u'z') || c == u'"' || c == u'\'') {
            word.append(c);
            continue;
        }
        AddWord(word);
        word.clear();
        if (c == decimal)
            FTokens.emplace_back(ttDP, 0);
        else if (c == u' ')
            FTokens.emplace_back(ttGap, 0);
        else if (c == u'(')
            FTokens.emplace_back(ttGroup, 0);
        else if (c == u')')
            FTokens.emplace_back(ttUngroup, 0);
        else if (c == u'*')
            FTokens.emplace_back(ttBinary, opTimes);
        else if (c == u'+')
            FTokens.emplace_back(ttBinary, opPlus);
        else if (c == u'-')
            FTokens.emplace_back(ttNeg, 0);
        else if (c == u'/')
            FTokens.emplace_back(ttFrac, 0);
        else if (c >= u'0' && c <= u'9')
            FTokens.emplace_back(ttDigit, c.unicode() - u'0');
        else if (c == u'^')
            FTokens.emplace_back(ttBinary, opPower);
        else
            FTokens.emplace_back(ttChar, c.unicode());
        // Tokens inside brackets carry their depth; a bracket carries the depth outside it.
        tagDepth(depth, before);
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        if (c == u')')
            FTokens.back().SetGroupLevel(depth);
    }
    const size_t before = FTokens.size();
    AddWord(word);
    tagDepth(depth, before);
    // Classify looks at the token after the current one and stops before the last. This closing
    // gap lets it reach a final unit, as in "25 mm".
    if (!FTokens.empty())
        FTokens.emplace_back(ttGap, 0);
}

// True when the token before i (blanks skipped) leaves an operand expected: the start of the text,
// an operator, an opening bracket or a function. A minus there negates what follows it.
bool TNumParser::OperatorBefore(size_t i) const
{
    while (i > 0) {
        --i;
        const TToken& t = FTokens[i];
        if (t.TokenType() == ttGap || t.TokenType() == ttNone)
            continue;
        return IsOneOf(t.TokenType(), {ttBinary, ttUnaryNeg, ttGroup, ttFunction});
    }
    return true;
}

// Decides from the neighbours what belongs to a number and what is an operator. It goes from left
// to right, so the previous token is already settled while the next one still has its provisional
// type.
void TNumParser::Classify()
{
    if (FTokens.empty())
        return;
    // A leading minus becomes a subtraction without a left operand, which Reduce takes as 0: "-5"
    // is 0-5.
    if (FTokens[0].TokenType() == ttNeg)
        FTokens[0] = TToken(ttBinary, opMinus);
    for (size_t i = 1; i + 1 < FTokens.size(); ++i) {
        TToken& t = FTokens[i];
        if (t.Numeric())
            continue;
        const TTokenType prev = FTokens[i - 1].TokenType();
        const TTokenType next = FTokens[i + 1].TokenType();
        switch (t.TokenType()) {
        case ttGap:
            // A blank joins number parts, as in "1 3/4" or "5 ft 6 in". Next to an operator or a
            // bracket it stays outside the number and is dropped later.
            t.SetNumeric(IsOneOf(prev, {ttDigit, ttDP, ttUnit}) && IsOneOf(next, {ttDigit, ttDP, ttUnit}));
            break;
        case ttNeg:
            // The minus in "1e-3" is the sign of the exponent and has to stay in the number run.
            if (prev == ttE && next == ttDigit)
                t.SetNumeric(true);
            else if (OperatorBefore(i))
                t = TToken(ttUnaryNeg, 0);
            else
                t = TToken(ttBinary, opMinus);
            break;
        case ttUnit: t.SetNumeric(IsOneOf(prev, {ttGap, ttDigit, ttDP})); break;
        case ttFrac:
            // A slash directly between digits is a fraction inside the number, so that a following
            // unit covers all of it: "1 3/4 in" is 1.75 * 25.4 = 44.45 mm. In "6 / 2" or "(6)/2"
            // it is a division.
            if (IsOneOf(prev, {ttDigit, ttDP}) && IsOneOf(next, {ttDigit, ttDP}))
                t.SetNumeric(true);
            else
                t = TToken(ttBinary, opDivide);
            break;
        case ttBinary:
            // A plus where an operand is expected changes nothing (2*+3).
            if (t.TokenIndex() == opPlus && OperatorBefore(i))
                t = TToken(ttNone, 0);
            break;
        default: break;
        }
    }
}

// Reads the number parts from first to last, both included, as one amount in default units. False
// means the run has no usable number; GroupNumbers then drops it.
bool TNumParser::RunValue(size_t first, size_t last, double& value)
{
    enum { stInteger, stDecimals, stExponent, stDenominator } state = stInteger;
    double I = 0, S = 0, W = 0, G = 1, P = 0, T = 0;
    bool seen = false;

    // Closes the number in hand; atEnd uses the 64-bit exponent of the run's last number.
    auto close = [&](bool atEnd, double& number) -> bool {
        switch (state) {
        case stDecimals: number = I + S; break;
        case stExponent:
            if (atEnd)
                number = I * std::pow(10.0, std::nearbyint(G * S));
            else {
                // An exponent followed by a blank or unit goes through the 32-bit power, so one
                // too large for a float makes the run unreadable.
                bool ok = false;
                number = I * double(CheckedPowerS(10.0f, float(G * S), ok));
                if (!ok)
                    return false;
            }
            break;
        case stDenominator:
            // Unlike the other refusals in this method, this one sets FFailed and so ends the
            // whole parse instead of dropping the run.
            if (S == 0) {
                FFailed = true; // 1/0 inside a number
                return false;
            }
            number = I / S;
            break;
        case stInteger: number = I; break;
        }
        return true;
    };

    for (size_t k = first; k <= last; ++k) {
        const TToken& t = FTokens[k];
        switch (t.TokenType()) {
        case ttDigit: {
            const double d = t.TokenIndex();
            if (state == stInteger) {
                I = 10 * I + d;
                seen = true;
            } else if (state == stDecimals) {
                S += W * d;
                W /= 10;
            } else
                S = 10 * S + d;
            break;
        }
        case ttDP:
            if (state != stInteger)
                return false;
            state = stDecimals;
            W = 0.1;
            seen = true;
            break;
        case ttNeg:
            if (state != stExponent || G < 0)
                return false;
            G = -1;
            break;
        case ttE:
            if (state == stInteger)
                state = stExponent;
            else if (state == stDecimals) {
                // The decimals are folded in before S is reused for the exponent: "1.5e3" goes on
                // with I = 1.5 and ends as 1500.
                I += S;
                S = 0;
                G = 1;
                state = stExponent;
            } else
                return false;
            break;
        case ttFrac:
            if (state == stInteger) {
                S = 0;
                state = stDenominator;
            } else if (state == stDecimals) {
                I += S;
                S = 0;
                state = stDenominator;
            } else
                return false;
            break;
        case ttGap:
        case ttUnit: {
            double number = 0;
            if (!close(false, number))
                return false;
            // Numbers separated by blanks add up until a unit scales their sum. For "5 ft 6 in" in
            // millimetres, T grows by 5 * 304.8 and then by 6 * 25.4, to 1676.4.
            P += number;
            if (t.TokenType() == ttUnit) {
                T += P * UnitScale(t.TokenIndex()) * FInvDefUnits;
                P = 0;
            }
            I = S = W = 0;
            G = 1;
            state = stInteger;
            break;
        }
        default: return false;
        }
    }
    double number = 0;
    if (!close(true, number))
        return false;
    // What follows the last unit has no unit of its own and counts in default units.
    T += P + number;
    value = T;
    // A run without any number, such as a unit alone after a bracket, reports false so that it
    // doesn't turn into a value of 0.
    return seen;
}

// Replaces each unbroken run of number parts by a single value token and copies the other tokens
// unchanged. From here on the digits, fractions and units of a readable number exist only as that
// value.
void TNumParser::GroupNumbers()
{
    std::vector<TToken> out;
    out.reserve(FTokens.size());
    size_t i = 0;
    while (i < FTokens.size()) {
        if (!FTokens[i].Numeric()) {
            out.push_back(FTokens[i++]);
            continue;
        }
        size_t j = i;
        while (j + 1 < FTokens.size() && FTokens[j + 1].Numeric())
            ++j;
        double v = 0;
        if (RunValue(i, j, v)) {
            TToken value(ttValue, 0);
            value.SetValue(v);
            out.push_back(value);
        }
        i = j + 1;
    }
    FTokens = std::move(out);
}

// Joins neighbouring plus and minus operators: equal signs give plus, different ones minus. Such
// neighbours appear when an unreadable number between two signs has been dropped. Working from the
// right folds longer chains too: "- - -" becomes "- +" and then "-".
void TNumParser::MergeSigns()
{
    auto isSign = [](const TToken& t) {
        return t.TokenType() == ttBinary && (t.TokenIndex() == opPlus || t.TokenIndex() == opMinus);
    };
    for (size_t i = FTokens.size(); i-- > 1;) {
        if (i >= FTokens.size() || !isSign(FTokens[i]) || !isSign(FTokens[i - 1]))
            continue;
        const bool same = FTokens[i].TokenIndex() == FTokens[i - 1].TokenIndex();
        FTokens[i - 1] = TToken(ttBinary, same ? opPlus : opMinus);
        FTokens.erase(FTokens.begin() + ptrdiff_t(i));
    }
}

// Reduces a bracket-free list in place. Gaps, unknown characters and other leftovers are filtered
// out and constants become values; then operators are replaced by their results until none is
// left. Values with no operator between them stay side by side.
void TNumParser::Reduce(std::vector<TToken>& span)
{
    std::vector<TToken> list;
    list.reserve(span.size());
    for (const TToken& t : span) {
        switch (t.TokenType()) {
        case ttValue:
        case ttBinary:
        case ttFunction:
        case ttUnaryNeg: list.push_back(t); break;
        case ttConstant: {
            TToken v(ttValue, 0);
            const int32_t n = t.TokenIndex();
            v.SetValue(n >= 0 && n < int32_t(FFixedConstArray.size()) ? FFixedConstArray[size_t(n)].Scale : 1.0);
            list.push_back(v);
            break;
        }
        default: break;
        }
    }

    // The operand after position j: any negations, then a value (0 when there is none).
    auto operand = [&](size_t j, size_t& end) -> double {
        // Negations are handled here because a power or function is taken before a negation of
        // lower rank: in 2^-1 the power meets the minus first and still gets -1 as its operand.
        // The end position tells the caller how many tokens were used up.
        double sign = 1;
        while (j < list.size() && list[j].TokenType() == ttUnaryNeg) {
            sign = -sign;
            ++j;
        }
        if (j < list.size() && list[j].TokenType() == ttValue) {
            end = j + 1;
            return sign * list[j].Value();
        }
        end = j;
        return 0;
    };

    while (!FFailed) {
        size_t at = list.size();
        int32_t level = 0;
        // The strict comparison finds the leftmost operator of the highest level. In 1+2*3 that is
        // "*", which leaves 1+6 for the next pass. Each pass turns an operator into a value of
        // level 0, so the loop ends.
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].Level() > level) {
                level = list[k].Level();
                at = k;
            }
        if (at == list.size())
            break;
        const TToken op = list[at];
        size_t first = at, end = at + 1;
        double result = 0;
        if (op.TokenType() == ttBinary) {
            double left = 0;
            // A missing left operand counts as 0, which is what makes a leading minus work.
            if (at > 0 && list[at - 1].TokenType() == ttValue) {
                left = list[at - 1].Value();
                first = at - 1;
            }
            const double right = operand(at + 1, end);
            switch (op.TokenIndex()) {
            case opPlus: result = left + right; break;
            case opMinus: result = left - right; break;
            case opTimes: result = left * right; break;
            case opDivide:
                if (right == 0)
                    FFailed = true;
                else
                    result = left / right;
                break;
            case opPower: {
                bool ok = false;
                // Both operands are narrowed to 32-bit floats, so a power is less precise than the
                // other operators.
                result = CheckedPowerS(float(left), float(right), ok);
                FFailed = !ok;
                break;
            }
            default: break;
            }
        } else if (op.TokenType() == ttUnaryNeg) {
            result = -operand(at + 1, end);
        } else {
            const double x = operand(at + 1, end);
            // The trigonometric functions work in radians; "ln" is the natural logarithm and "log"
            // the one to base 10.
            switch (op.TokenIndex()) {
            case fnLn:
                // Plain assignment can't clear an earlier failure, because the loop runs only
                // while FFailed is false.
                FFailed = x <= 0;
                result = FFailed ? 0 : std::log(x);
                break;
            case fnExp: result = std::exp(x); break;
            case fnSin: result = std::sin(x); break;
            case fnCos: result = std::cos(x); break;
            case fnTan: result = std::tan(x); break;
            case fnLog:
                FFailed = x <= 0;
                result = FFailed ? 0 : std::log10(x);
                break;
            case fnSqrt:
                FFailed = x < 0;
                result = FFailed ? 0 : std::sqrt(x);
                break;
            case fnSqr: result = x * x; break;
            default: break;
            }
        }
        // Catches overflow, such as exp(1000), before it spreads into later steps.
        if (!std::isfinite(result))
            FFailed = true;
        TToken value(ttValue, 0);
        value.SetValue(result);
        list.erase(list.begin() + ptrdiff_t(first), list.begin() + ptrdiff_t(end));
        list.insert(list.begin() + ptrdiff_t(first), value);
    }
    span = std::move(list);
}

// Works through the brackets and then reduces what remains, which must come down to exactly one
// value. Each bracket's result goes back as a finished value, so (-3)^2 squares -3, while -3^2
// subtracts 9 from 0.
bool TNumParser::Evaluate(double& result)
{
    // Each pass evaluates one innermost bracket group on its own, so (1+2)*(3+4) is 21. Every pass
    // removes at least one bracket, so the loop ends.
    while (!FFailed) {
        // The first ")" and the nearest "(" before it enclose a group with no brackets inside,
        // which is what Reduce needs.
        size_t close = FTokens.size();
        for (size_t k = 0; k < FTokens.size(); ++k)
            if (FTokens[k].TokenType() == ttUngroup) {
                close = k;
                break;
            }
        size_t open = FTokens.size();
        for (size_t k = std::min(close, FTokens.size()); k-- > 0;)
            if (FTokens[k].TokenType() == ttGroup) {
                open = k;
                break;
            }
        if (open == FTokens.size()) {
            if (close < FTokens.size()) {
                FTokens.erase(FTokens.begin() + ptrdiff_t(close)); // a stray ")"
                continue;
            }
            break;
        }
        // An unclosed group runs to the end of the text.
        const size_t spanEnd = close < FTokens.size() ? close : FTokens.size();
        std::vector<TToken> span(FTokens.begin() + ptrdiff_t(open + 1), FTokens.begin() + ptrdiff_t(spanEnd));
        Reduce(span);
        // Takes the closing bracket along when there is one. For "2*(3+4" the group reaches to the
        // end, and the result is 14.
        const size_t eraseEnd = close < FTokens.size() ? close + 1 : FTokens.size();
        FTokens.erase(FTokens.begin() + ptrdiff_t(open), FTokens.begin() + ptrdiff_t(eraseEnd));
        FTokens.insert(FTokens.begin() + ptrdiff_t(open), span.begin(), span.end());
    }
    if (FFailed)
        return false;
    Reduce(FTokens);
    // Empty text leaves no token and "(2)(3)" leaves two values, so both are refused.
    if (FFailed || FTokens.size() != 1 || FTokens[0].TokenType() != ttValue)
        return false;
    result = FTokens[0].Value();
    return true;
}
