#pragma once

#include <QtTest>

// For a test that needs something of the machine (root, a tool, a kernel setting):
// skipped where it is missing, but failed in CI (CI=true), whose machine is set up
// with all of it, so that a lost package or right shows instead of a quiet skip.
#define SKIP_OR_FAIL_IN_CI(reason)                                                                 \
    do {                                                                                           \
        if (qEnvironmentVariable("CI") == QLatin1String("true")) {                                 \
            QFAIL(reason);                                                                         \
        }                                                                                          \
        QSKIP(reason);                                                                             \
    } while (false)
