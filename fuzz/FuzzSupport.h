// Helpers shared by the libFuzzer targets: a Qt core application for code that needs one, and
// the input as text. A check that fails calls FuzzFail, which libFuzzer reports as a crash.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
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

// One application for the whole run (some readers ask for it, e.g. for the locale).
inline void EnsureApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

} // namespace fuzz
