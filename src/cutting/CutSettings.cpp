#include "cutting/CutSettings.h"

#include <cmath>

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
    return BladeOffsetMM > KPenSummaryOffsetMM ? QStringLiteral("Tool = Blade") : QStringLiteral("Tool = Pen");
}

void TCutSettings::AddSummaryValue(QString& Summary, const char* Label, int32_t Value)
{
    if (Value > 0)
        Summary += QStringLiteral("\r\n") + QString::fromLatin1(Label) + QString::number(Value);
}

int32_t TCutSettings::MMToSteps(double MM) { return int32_t(std::lround(MM * KStepsPerMM)); }
