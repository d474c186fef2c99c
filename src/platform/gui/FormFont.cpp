/*
 * Shrinks a font until its measured line and sample text fit the forms, and scales caption sizes
 * to match.
 */
#include "platform/gui/FormFont.h"
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

QString FormSampleText()
{
    return QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 \u00C4\u00D6\u00DC Width Height");
}

QFont FitFontToForms(const QFont& Font)
{
    const int own = QFontInfo(Font).pixelSize();
    const QString sample = FormSampleText();
    for (int px = own; px > 6; --px) {
        QFont f = Font;
        f.setPixelSize(px);
        const QFontMetrics m(f);
        // The integer limit is 462 * 102 / 100 = 471 px. At its own size the font is returned
        // unchanged, so the caller sees no difference and skips setFont.
        if (m.height() <= KFormLinePx && m.horizontalAdvance(sample) <= KFormSampleWidthPx * 102 / 100)
            return px == own ? Font : f;
    }
    QFont f = Font;
    f.setPixelSize(std::min(own, 6));
    return f;
}

void FitApplicationFontToForms()
{
    const QFont font = QGuiApplication::font();
    const QFont fitted = FitFontToForms(font);
    if (fitted != font)
        QGuiApplication::setFont(fitted);
}

int FormPixels(double DesignPx)
{
    const int appPx = QFontInfo(QGuiApplication::font()).pixelSize();
    // At a 10 px application font, 11 gives 110 / 12 = 9.17, so 9. The small addend keeps rounding
    // error from dropping a whole result by one.
    return std::max(1, int(std::floor(DesignPx * appPx / KFormTextPx + 1e-9)));
}
