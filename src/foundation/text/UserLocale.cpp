/*
 * Keeps one program-wide locale, read from the system on first use and replaceable later, and
 * formats numbers in the C locale before swapping in the separators of the locale asked for.
 */
#include "foundation/text/UserLocale.h"

static QLocale& LocaleSlot()
{
    static QLocale locale = QLocale::system();
    return locale;
}

const QLocale& UserLocale() { return LocaleSlot(); }

// Qt's default locale follows, so that code formatting through QLocale() agrees.
void SetUserLocale(const QLocale& locale)
{
    LocaleSlot() = locale;
    QLocale::setDefault(locale);
}

void ResetUserLocale() { SetUserLocale(QLocale::system()); }

QString FormatUserNumber(double Value, char Format, int Precision, bool Groups, const QLocale& Locale)
{
    QLocale c = QLocale::c();
    // The C locale leaves out group separators unless told otherwise, so the default options are
    // what turns them on.
    c.setNumberOptions(Groups ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    const QString text = c.toString(Value, Format, Precision);
    const QString dp = Locale.decimalPoint();
    const QString group = Locale.groupSeparator();
    QString out;
    out.reserve(text.size());
    // One pass maps each character once, so "1,234.5" becomes "1.234,5" where the two separators
    // trade places; two replacements in turn would mix them up.
    for (QChar ch : text) {
        if (ch == u'.')
            out += dp;
        else if (ch == u',')
            out += group;
        else
            out += ch;
    }
    return out;
}
