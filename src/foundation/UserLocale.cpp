#include "foundation/UserLocale.h"

static QLocale& LocaleSlot()
{
    static QLocale locale = QLocale::system();
    return locale;
}

const QLocale& UserLocale()
{
    return LocaleSlot();
}

void SetUserLocale(const QLocale& locale)
{
    LocaleSlot() = locale;
}

void ResetUserLocale()
{
    LocaleSlot() = QLocale::system();
}
