#pragma once

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace aurevant {

// Whether the tests run in CI (which sets CI=true); there a test bed that cannot start is a failure.
inline bool runningInCi()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// A test bed that cannot start (an X server, a sound server) skips the test on a developer's
// machine but fails it in CI, where a skip would let the run pass without testing anything.
#define SKIP_OR_FAIL_WITHOUT_TEST_BED(message)                                                                         \
    do {                                                                                                               \
        if (runningInCi())                                                                                             \
            FAIL() << (message);                                                                                       \
        GTEST_SKIP() << (message);                                                                                     \
    } while (false)

} // namespace aurevant
