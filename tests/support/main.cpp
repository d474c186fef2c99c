// Test entry: a QApplication on the offscreen platform so that GUI types work headless, under the
// project's own font configuration (tests/fonts) unless the caller names one, so that the fonts a
// machine happens to have change no result. CORVANE_TEST_FONT_POINTS gives the application font the
// point size a desktop would (the offscreen platform has no desktop settings to read it from); the
// font is then fitted to the forms as the program fits it.
#include "platform/gui/FormFont.h"
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#ifdef CORVANE_TEST_FONTS_DIR
    if (!std::getenv("FONTCONFIG_FILE") && !std::getenv("FONTCONFIG_PATH")) {
        setenv("FONTCONFIG_PATH", CORVANE_TEST_FONTS_DIR, 1);
        setenv("FONTCONFIG_FILE", "fonts.conf", 1);
    }
#endif
    QApplication app(argc, argv);
    if (const char* points = std::getenv("CORVANE_TEST_FONT_POINTS")) {
        const double size = std::atof(points);
        if (size > 0) {
            QFont f = QApplication::font();
            f.setPointSizeF(size);
            QApplication::setFont(f);
        }
    }
    // As the program does at start.
    FitApplicationFontToForms();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
