#pragma once
// The forms are laid out in pixels for a face whose line is 14 px high at the program's 12 px text
// (DejaVu Sans at 9 pt on a 96 dpi screen). A desktop's face keeps its family and takes the largest
// whole pixel size, up to the desktop's own, whose line and whose widths fit what the forms hold, so
// no caption is cut off and every control stays where the form put it.
#include <QFont>

// The design: the text's pixel size, its line, and the width of FormSampleText() in it.
constexpr int KFormTextPx = 12;
constexpr int KFormLinePx = 14;
constexpr int KFormSampleWidthPx = 462;
QString FormSampleText();

// Font in the largest whole pixel size, not above its own, whose line is at most KFormLinePx and
// whose sample is at most KFormSampleWidthPx wide, give or take 2 % for the machine's hinting (the
// smallest size tried is 6 px).
QFont FitFontToForms(const QFont& Font);

// Gives the application font the size FitFontToForms finds for it. Called once at start, before
// any window is made.
void FitApplicationFontToForms();

// A pixel size a form gives for its captions at the design's 12 px text, in the application font's
// proportion to it (the same where that is 12 px).
int FormPixels(double DesignPx);
