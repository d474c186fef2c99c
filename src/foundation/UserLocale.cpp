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

// Qt's default locale follows, so that code formatting through QLocale() agrees.
void SetUserLocale(const QLocale& locale)
{
    LocaleSlot() = locale;
    QLocale::setDefault(locale);
}

void ResetUserLocale()
{
    SetUserLocale(QLocale::system());
}
