/*
 * Builds the message of a failed consistency check and throws it as EAssertionFailed, which also
 * keeps unit and line as separate values.
 */
#include "platform/Exceptions.h"

static QString AssertText(const QString& message, const QString& unit, int line)
{
    const QString text = message.isEmpty() ? QStringLiteral("Assertion failure") : message;
    return QStringLiteral("%1 (%2, line %3)").arg(text, unit).arg(line);
}

EAssertionFailed::EAssertionFailed(const QString& message, const QString& unit, int line)
    : Exception(AssertText(message, unit, line)), FUnit(unit), FLine(line)
{
}

void Assert(bool cond, const char* unit, int line, const QString& message)
{
    // unit is converted, as Latin-1, only when the check fails.
    if (!cond)
        throw EAssertionFailed(message, QString::fromLatin1(unit), line);
}
