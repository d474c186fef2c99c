/*
 * Builds a frame whose style rule selects it by its object name, so widgets placed inside are not
 * styled too.
 */
#include "text/ui/ChoiceFrame.h"
#include <QFrame>

QFrame* MakeChoiceFrame(QWidget* parent, const char* name, const QRect& r)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(r);
    f->setStyleSheet(
        QStringLiteral("QFrame#%1 { border: 1px solid #0080FF; border-radius: 4px; background: transparent; }")
            .arg(QLatin1String(name)));
    return f;
}
