/*
 * Builds a progress dialog with a translated Cancel button and hands it to the caller already
 * shown.
 */
#include "foundation/ui/BusyProgress.h"
#include "foundation/text/TransText.h"
#include <QProgressDialog>

std::unique_ptr<QProgressDialog> ShowBusyProgress(const QString& Text, const QString& ObjectName, QWidget* Parent, int Maximum)
{
    auto progress = std::make_unique<QProgressDialog>(Text, TransStr(QStringLiteral("(__Cancel__)")), 0, Maximum, Parent);
    progress->setObjectName(ObjectName);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(0);
    // By default reaching Maximum resets the dialog and the reset hides it; with both off it stays
    // up.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->show();
    return progress;
}
