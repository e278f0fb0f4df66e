/*
 * A networking test passes through here in two processes. The outer run probes for `unshare`,
 * starts this same program in a new namespace with a filter for the current test alone, and judges
 * that run by its status and output. The inner run knows itself by SR1_PRISM_TEST_NETNS=1, brings
 * loopback up and goes on with the test body.
 */
#include "tests/support/net_namespace.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int RunningInCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

NetNamespace EnterFreshNetNamespace(std::string* why) {
    const char* inside = std::getenv("SR1_PRISM_TEST_NETNS");
    if (inside && std::strcmp(inside, "1") == 0) {
        const ProgramRun up = RunProgram({FindOnPath("ip"), "link", "set", "lo", "up"}, ".");
        EXPECT_EQ(up.status, 0) << "ip link set lo up: " << up.errors;
        // Whatever the test forgets, the layer's addresses stay on this PC.
        setenv("SR1_PRISM_LOBBY", "ws://127.0.0.1:9/", 0);
        setenv("SR1_PRISM_STUN", "127.0.0.1:9", 0);
        return NetNamespace::Inside;
    }
    const std::string unshare = FindOnPath("unshare");
    const std::string ip = FindOnPath("ip");
    if (unshare.empty() || ip.empty()) {
        *why = "no network namespace: unshare or ip is not installed";
        return NetNamespace::Impossible;
    }
    // Trying `true` first turns a refused namespace into a skip with a reason instead of a failed
    // test.
    const ProgramRun probe = RunProgram({unshare, "-n", "true"}, ".");
    if (probe.status != 0) {
        *why = "no network namespace (unshare -n needs root here): " + probe.errors;
        return NetNamespace::Impossible;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const ProgramRun run =
        RunProgram({unshare, "-n", "--", SelfProgram(), filter}, ".",
                   {"SR1_PRISM_TEST_NETNS=1", "SR1_PRISM_LOBBY=ws://127.0.0.1:9/",
                    "SR1_PRISM_STUN=127.0.0.1:9"},
                   240);
    EXPECT_FALSE(run.timed_out) << "the run in the namespace timed out";
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    // Status 0 alone is not enough: a run whose test was skipped also ends with 0, but counts no
    // passed test.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    return NetNamespace::ParentDone;
}
