// Fuzz target: what a web page sends the host: the navigation URL (judged, then decoded as a host
// call) and the values the main window decodes from it (percent escapes, flat JSON objects, the
// user record). None of it may raise, loop or read past its text.
#include "shell/services/HostNavigation.h"
#include "shell/services/KestoUserStateUtils.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TNavigationDecision d = JudgeNavigation(url, size % 2 == 0, size % 3 == 0);
    if (d.Post && d.Accept)
        std::abort(); // what is posted is never also followed
    (void)IsInstallerUrl(url);
    const auto lines = DecodeHostCall(url);
    if (lines) {
        for (const char* name : {"action", "files", "title", "url", "user", "key", "tab", "state"}) {
            const QString v = HostCallValue(*lines, QLatin1String(name));
            (void)PercentDecode(v);
            (void)UrlDecode(v);
            (void)ParseFlatJson(v, true);
            if (auto user = ParseUserAvatar(v, true)) {
                (void)user->FullName();
                if (user->avatar.isEmpty())
                    std::abort();
                (void)SafeAvatarName(user->avatar);
                (void)CleanUserValue(user->FullName());
            }
        }
    }
    (void)ParseFlatJson(url, false);
    (void)PercentDecode(url);
    return 0;
}
