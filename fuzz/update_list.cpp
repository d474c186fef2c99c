// Fuzz target: the update server's answer (the JSON list of software packages) and the version
// texts in it. A text that is not a JSON object is refused with the conversion error only; versions
// compare as a strict order whatever they hold.
#include "platform/Exceptions.h"
#include "shell/services/KestoAPIUtils.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TSoftwareVersionInfoList list;
    try {
        list = TKestoApi::BuildSoftwareVersionInfoList(json);
    } catch (const EConvertError&) {
        return 0;
    }
    QStringList versions{QStringLiteral("1.2.3"), json.left(24)};
    for (const auto& p : list) {
        if (!p)
            std::abort();
        if (p->ReleaseDate.isValid() && p->ReleaseDate.timeSpec() != Qt::UTC)
            std::abort(); // dates are kept in UTC
        if (versions.size() < 64)
            versions.push_back(p->Version);
    }
    for (const QString& a : versions) {
        if (TKestoApi::aStrVersionIsSmaller(a, a))
            std::abort(); // equal is not smaller
        for (const QString& b : versions)
            if (TKestoApi::aStrVersionIsSmaller(a, b) && TKestoApi::aStrVersionIsSmaller(b, a))
                std::abort(); // never both ways
    }
    return 0;
}
