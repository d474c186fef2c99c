// What a test needs from the machine (a face, a tool, a locale) and does not find: under CI
// (CI=true, where set-up has installed it all) the test fails with the message, which names the
// package; elsewhere it is skipped.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

namespace corvane::test {
inline bool MissingFails()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}
} // namespace corvane::test

#define CORVANE_NOT_INSTALLED(Message)                                                                                 \
    do {                                                                                                               \
        if (::corvane::test::MissingFails()) {                                                                         \
            GTEST_FAIL() << Message;                                                                                   \
        } else {                                                                                                       \
            GTEST_SKIP() << Message;                                                                                   \
        }                                                                                                              \
    } while (0)
