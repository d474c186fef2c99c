#pragma once
// What the main window asks of the online services: whether the computer is online (a probe,
// cached by the service object), the last probe's answer, and https addresses on the configured
// hosts. Without a service object the program counts as offline.
#include "shell/services/KestoAPIUtils.h"
#include <QString>

inline bool ShellOnline() { return KestoApi() && KestoApi()->IsOnline(); }
inline bool ShellWasOnline() { return KestoApi() && KestoApi()->WasOnline(); }
inline QString HostPage(const QString& Host, const QString& Path) { return QStringLiteral("https://") + Host + Path; }
inline QString ProductPage(const QString& Path)
{
    return KestoApi() ? HostPage(KestoApi()->Addresses().ProductHost, Path) : QString();
}
