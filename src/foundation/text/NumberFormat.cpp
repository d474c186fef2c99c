/*
 * Converts numbers to and from text with one process-wide pair of separators, kept in a single
 * state object that the functions here reach through State(). The float routines use Qt's
 * locale-independent conversions and swap only the decimal character. The readers write their
 * output argument on success only, so a caller's default survives bad input.
 */
#include "foundation/text/NumberFormat.h"
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

struct TNumberFormatState {
    QChar Decimal = QLatin1Char('.');
    QChar Thousand = QLatin1Char(',');
    QChar SavedDecimal;
    QChar SavedThousand;
    int Depth = 0;

    TNumberFormatState()
    {
        const QLocale loc = QLocale::system();
        SavedDecimal = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint().at(0);
        SavedThousand = loc.groupSeparator().isEmpty() ? QLatin1Char(',') : loc.groupSeparator().at(0);
    }
};

TNumberFormatState& State()
{
    // Built on the first call, which is when the locale's separators are captured; a later change
    // of the system locale is not noticed.
    static TNumberFormatState s;
    return s;
}

} // namespace

void PushInvariantFormat()
{
    auto& s = State();
    s.Decimal = QLatin1Char('.');
    s.Thousand = QLatin1Char(',');
    ++s.Depth;
}

void PopInvariantFormat()
{
    auto& s = State();
    if (--s.Depth <= 0) {
        // The outermost pop keeps the program's own format: putting the locale's separators back
        // would make every later file write decimal commas.
        s.Decimal = QLatin1Char('.');
        s.Thousand = QLatin1Char(',');
        s.Depth = 0;
    }
}

int InvariantFormatDepth() { return State().Depth; }
QChar ProgramDecimalSeparator() { return State().Decimal; }
QChar ProgramThousandSeparator() { return State().Thousand; }
QChar SavedLocaleDecimalSeparator() { return State().SavedDecimal; }
QChar SavedLocaleThousandSeparator() { return State().SavedThousand; }

QString FloatToStrProgram(double value)
{
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". Large values switch to an
    // exponent, so 1e20 gives "1e+20".
    QString s = QString::number(value, 'g', 15);
    if (ProgramDecimalSeparator() != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), ProgramDecimalSeparator());
    return s;
}

bool TryStrToFloatProgram(const QString& text, double& value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (ProgramDecimalSeparator() != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(ProgramDecimalSeparator(), QLatin1Char('.'));
    }
    bool ok = false;
    // The conversion also accepts words such as "inf" and "nan", hence the finite test after it.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool TryStrToFloat32Program(const QString& text, float& value)
{
    double d = 0;
    // The range is tested before narrowing: 1e39 is a valid double but exceeds the largest float,
    // about 3.4e38.
    if (!TryStrToFloatProgram(text, d) || !(std::fabs(d) <= double(std::numeric_limits<float>::max())))
        return false;
    value = float(d);
    return true;
}

bool TryStrToIntProgram(const QString& text, int64_t& v)
{
    const QString s = text.trimmed();
    bool ok = false;
    if (s.startsWith(QLatin1Char('$'))) {
        const QString h = s.mid(1);
        if (h.isEmpty() || h.size() > 8)
            return false;
        // Read as unsigned, so "$FFFFFFFF" gives 4294967295, not -1. Decimal text must fit a
        // signed int instead.
        const uint32_t r = h.toUInt(&ok, 16);
        if (ok)
            v = int64_t(r);
        return ok;
    }
    const int r = s.toInt(&ok, 10);
    if (ok)
        v = r;
    return ok;
}
