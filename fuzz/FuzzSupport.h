// Helpers shared by the libFuzzer targets: the input as bytes or text, and checks of what a reader
// promises. A check that fails calls FuzzFail, which libFuzzer reports as a crash.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString Utf8(const uint8_t* data, size_t size) { return QString::fromUtf8(Bytes(data, size)); }

[[noreturn]] inline void FuzzFail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what)
{
    if (!ok)
        FuzzFail(what);
}

} // namespace fuzz
