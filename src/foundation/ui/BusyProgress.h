#pragma once
// The progress window of a long piece of work: application-modal, with Cancel, shown at once and up
// until its owner lets it go; a scale of 0 to Maximum, none when Maximum is 0.
#include <memory>

class QProgressDialog;
class QString;
class QWidget;

std::unique_ptr<QProgressDialog> ShowBusyProgress(const QString& Text, const QString& ObjectName,
                                                  QWidget* Parent = nullptr, int Maximum = 0);
