#pragma once
// The user's locale: decimal and thousands separators of every number shown to or typed by the
// user. One accessor, settable so that tests can run under a fixed locale.
#include <QLocale>

const QLocale& UserLocale();
// Also makes it Qt's default locale (QLocale()).
void SetUserLocale(const QLocale& locale);
// Back to the system's locale.
void ResetUserLocale();
