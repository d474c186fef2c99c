#pragma once
// The command texts of the cutter tests, without widgets: the blade result code, the mirrored
// calibration pattern and the area test's tour. Bytes, one per character; coordinates in 1/40 mm,
// the job's Y first. The pattern file and the code are outside input: numbers are range-checked.
#include <QByteArray>
#include <QString>
#include <cstdint>

struct TBounds2D;

// The blade offset in mm for a best-sample code such as "B2" (letters A-D, digits 0-3, other
// characters ignored); 0 when the code is not valid.
float BladeTestResultToOffset(const QString& Code, bool Large);
// One command of the pattern: a pen move after the frame-size command gets its second coordinate
// mirrored against the frame's second size H; the frame-size command sets H.
QByteArray FlipBladeTestCommand(const QByteArray& P, int64_t& H);
// The whole pattern mirrored (commands end with a blank, "!" or ";"), and its end move fixed.
QByteArray FlipBladeTestText(const QByteArray& Text);
// The text of a pattern file: its lines each ended by CR LF, as single bytes; empty when the file
// is missing or empty.
QByteArray ReadBladeTestFile(const QString& Path);
// "IN;FSIZE...;" and the pen-up tour of the rectangle, for a job rectangle in mm.
QByteArray AreaTestText(const TBounds2D& JobRect);
// Nearest integer, halves to even, whatever the thread's rounding mode; clamped to 1e9 and NaN-safe
// (0).
int64_t RoundHalfEven(double x);
