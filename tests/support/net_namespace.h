// Tests that start networking run inside a fresh network namespace, where only the loopback
// interface exists, so that nothing they send can leave this PC. The test program runs the one
// test again under `unshare -n` and checks that run's result.
#pragma once

#include <string>

enum class NetNamespace {
    Inside,     // this is the run inside the namespace: go on
    ParentDone, // the run inside has been made and checked: return
    Impossible, // unshare cannot run here: skip, with the reason
};
NetNamespace EnterFreshNetNamespace(std::string* why);

// 1 under continuous integration (CI set and not empty): there a missing tool is a fault.
int RunningInCi();

// A test that cannot run here for want of a tool: skipped, but failed in CI.
#define SKIP_OR_FAIL_IN_CI(why)                                                                    \
    do {                                                                                           \
        if (RunningInCi()) GTEST_FAIL() << (why) << " (CI is set: the tool must be there)";        \
        GTEST_SKIP() << (why);                                                                     \
    } while (0)

// At the top of a networking test.
#define RUN_IN_FRESH_NET_NAMESPACE()                                                               \
    do {                                                                                           \
        std::string net_namespace_why;                                                             \
        const NetNamespace net_namespace = EnterFreshNetNamespace(&net_namespace_why);             \
        if (net_namespace == NetNamespace::ParentDone) return;                                     \
        if (net_namespace == NetNamespace::Impossible) SKIP_OR_FAIL_IN_CI(net_namespace_why);      \
    } while (0)
