// The application font fitted to the forms: the desktop's family at the largest size, never above its
// own, whose line and widths the forms hold.
#include "platform/gui/FormFont.h"
#include "support/Installed.h"
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {
bool FitsTheForms(const QFont& f)
{
    const QFontMetrics m(f);
    return m.height() <= KFormLinePx && m.horizontalAdvance(FormSampleText()) <= KFormSampleWidthPx * 102 / 100;
}
} // namespace

TEST(FormFont, EachDesktopFaceKeepsItsFamilyAtTheLargestSizeTheFormsHold)
{
    struct TRow {
        const char* Family;
        const char* Package;
        double Points;
    };
    const TRow rows[] = {{"DejaVu Sans", "fonts-dejavu-core", 9}, {"DejaVu Sans", "fonts-dejavu-core", 10},
                         {"DejaVu Sans", "fonts-dejavu-core", 8}, {"Noto Sans", "fonts-noto-core", 9},
                         {"Noto Sans", "fonts-noto-core", 10},    {"Cantarell", "fonts-cantarell", 11},
                         {"Cantarell", "fonts-cantarell", 14}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.Family) + " " + std::to_string(row.Points));
        QFont desktop{QString::fromLatin1(row.Family)};
        desktop.setPointSizeF(row.Points);
        if (QFontInfo(desktop).family() != QLatin1String(row.Family))
            CORVANE_NOT_INSTALLED("not installed: " << row.Family << " (" << row.Package << ")");
        const QFont fit = FitFontToForms(desktop);
        EXPECT_EQ(QFontInfo(fit).family(), QLatin1String(row.Family));
        EXPECT_TRUE(FitsTheForms(fit));
        const int px = QFontInfo(fit).pixelSize(), own = QFontInfo(desktop).pixelSize();
        EXPECT_LE(px, own) << "never larger than the desktop's";
        if (px < own) {
            QFont larger = fit;
            larger.setPixelSize(px + 1);
            EXPECT_FALSE(FitsTheForms(larger)) << "the largest that fits, " << px << " px";
        } else {
            EXPECT_EQ(fit, desktop) << "a face that fits stays as it is";
        }
    }
    // The design's own face and size.
    QFont design(QStringLiteral("DejaVu Sans"));
    design.setPixelSize(KFormTextPx);
    EXPECT_EQ(FitFontToForms(design), design);
}

// Whatever face and size this run gives the program (see tests/CMakeLists.txt), its font fits the
// forms, and a caption the forms set at 11 px in the design fits their 14 px caption rows.
TEST(FormFont, ApplicationFontAndCaptionSizesFollowTheFit)
{
    const QFont app = QApplication::font();
    EXPECT_TRUE(FitsTheForms(app)) << QFontInfo(app).family().toStdString() << " " << QFontInfo(app).pixelSize();
    const int px = QFontInfo(app).pixelSize();
    EXPECT_EQ(FormPixels(KFormTextPx), px);
    EXPECT_LE(FormPixels(11), px);
    QFont caption = app;
    caption.setPixelSize(FormPixels(11));
    EXPECT_LE(QFontMetrics(caption).height(), 14);
}
