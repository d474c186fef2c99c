/*
 * Holds the rules that set a job's blade values and word its summary. SetBlade derives offset and
 * overcut from the blade choice, and SummaryToolLine reads that offset back to name the tool.
 * AddSummaryValue appends further lines in English, which ShownSummary later takes apart at " = "
 * to translate, so labels must keep that form.
 */
#include "cutting/CutSettings.h"
#include "foundation/text/TransText.h"

#include <cmath>
#include <utility>
#include <QStringList>

void TCutSettings::SetBlade(TBladeChoice Choice, double CustomOffsetMM)
{
    Blade = Choice;
    if (Choice == TBladeChoice::Pen) {
        BladeOffsetMM = 0;
        OverCutMM = 0;
    } else if (Choice == TBladeChoice::CustomBlade) {
        BladeOffsetMM = float(CustomOffsetMM);
        OverCutMM = KBladeOverCutMM;
    } else {
        BladeOffsetMM = KStandardBladeOffsetMM;
        OverCutMM = KBladeOverCutMM;
    }
}

QString TCutSettings::SummaryToolLine() const
{
    // Goes by the offset, not by Blade: a custom blade with offset 0 is summed up as a pen.
    return BladeOffsetMM > KPenSummaryOffsetMM ? QStringLiteral("Tool = Blade") : QStringLiteral("Tool = Pen");
}

void TCutSettings::AddSummaryValue(QString& Summary, const char* Label, int32_t Value)
{
    if (Value > 0)
        Summary += QStringLiteral("\r\n") + QString::fromLatin1(Label) + QString::number(Value);
}

QString TCutSettings::ShownSummary(const QString& Summary)
{
    const std::pair<QLatin1StringView, QString> words[] = {
        {QLatin1StringView("Tool"), TransStr(QStringLiteral("(__Tool__)"))},
        {QLatin1StringView("Blade"), TransStr(QStringLiteral("(__Blade__)"))},
        {QLatin1StringView("Pen"), TransStr(QStringLiteral("(__Pen__)"))},
        {QLatin1StringView("Force"), TransStr(QStringLiteral("(__Force__)"))},
        {QLatin1StringView("Speed"), TransStr(QStringLiteral("(__Speed__)"))},
        {QLatin1StringView("Fold Force"), TransStr(QStringLiteral("(__Fold Force__)"))},
        {QLatin1StringView("Fold Speed"), TransStr(QStringLiteral("(__Fold Speed__)"))},
        {QLatin1StringView("Perf Force"), TransStr(QStringLiteral("(__Perf Force__)"))},
        {QLatin1StringView("Perf Speed"), TransStr(QStringLiteral("(__Perf Speed__)"))},
    };
    // Only a whole, case-exact match is translated; numbers and unknown words come back as they
    // are.
    const auto shown = [&words](const QString& w) {
        for (const auto& [english, translated] : words)
            if (w == english)
                return translated;
        return w;
    };
    QStringList lines = Summary.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        // For "Tool = Pen" eq is 4, so the name is the first 4 characters and the value starts at
        // 7, past the separator. Lines without a separator stay unchanged.
        if (eq > 0)
            line = shown(line.left(eq)) + QStringLiteral(" = ") + shown(line.mid(eq + 3));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Rounding matters: the float 0.225 lies just below its decimal value, so times 40 it gives
// slightly under 9, which truncation would turn into 8.
int32_t TCutSettings::MMToSteps(double MM) { return int32_t(std::lround(MM * KStepsPerMM)); }
