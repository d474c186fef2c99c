#pragma once
// The program-wide number format ("." decimal, "," thousands from start-up, whatever the user's
// locale) and its nestable invariant switch, used by every text format the program writes
// (cut files, presets, document settings, preferences).
#include <QChar>
#include <QString>
#include <cstdint>

void PushInvariantFormat();
void PopInvariantFormat();
int InvariantFormatDepth();

// Separators of the program-wide format.
QChar ProgramDecimalSeparator();
QChar ProgramThousandSeparator();
// The separators of the user's locale, saved when the format was first set up.
QChar SavedLocaleDecimalSeparator();
QChar SavedLocaleThousandSeparator();

// The shortest general decimal form of a value (up to 15 significant digits) in the program-wide
// format; never the user's locale.
QString FloatToStrProgram(double value);
// Reads a finite decimal number in the program-wide format ("." only); false on anything else.
bool TryStrToFloatProgram(const QString& text, double& value);
// The same for a float: false also for a number that is infinite as float.
bool TryStrToFloat32Program(const QString& text, float& value);
// An integer in decimal, or after a leading "$" a hexadecimal 32-bit value; blanks around it are
// allowed. False on anything else.
bool TryStrToIntProgram(const QString& text, int64_t& v);
