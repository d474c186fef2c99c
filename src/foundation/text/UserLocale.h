#pragma once
// The user's locale: decimal and thousands separators of every number shown to or typed by the
// user. One accessor, settable so that tests can run under a fixed locale.
#include <QLocale>

const QLocale& UserLocale();
// Also makes it Qt's default locale (QLocale()).
void SetUserLocale(const QLocale& locale);
// Back to the system's locale.
void ResetUserLocale();

// A number as shown to the user: the locale's decimal separator and, with Groups, its thousands
// separator, but ASCII digits and "-" whatever the locale writes (a U+2212 minus, digits of
// another script), so that the expression parser reads the text back. Format and Precision as for
// QString::number.
QString FormatUserNumber(double Value, char Format, int Precision, bool Groups, const QLocale& Locale = UserLocale());
