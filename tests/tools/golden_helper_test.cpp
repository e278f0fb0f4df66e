// The kept-file helper every golden test goes through: a changed text fails; PRISM_UPDATE_GOLDEN=1
// rewrites the file and passes, except under CI, where the ask itself fails and nothing is written.
#include "tests/support/golden.h"
#include "tests/support/test_support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets one variable for the scope and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(GoldenHelper, RewritesOnlyWhenAskedAndNeverUnderCi) {
    struct Case {
        const char* update;
        const char* ci;
        bool rewritten;
        const char* failure; // what the first failure says; null for none
    };
    const Case cases[] = {
        {nullptr, nullptr, false, "Expected equality"},
        {"0", nullptr, false, "Expected equality"},
        {"1", nullptr, true, nullptr},
        {"1", "true", false, "PRISM_UPDATE_GOLDEN=1 is refused while CI is set (CI=true)"},
        {"1", "1", false, "PRISM_UPDATE_GOLDEN=1 is refused while CI is set (CI=1)"},
        {"1", "", false, "PRISM_UPDATE_GOLDEN=1 is refused while CI is set (CI=)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.update ? c.update : "unset") + " / CI " +
                     (c.ci ? c.ci : "unset"));
        TempDir dir;
        const std::string path = dir / "kept.frames";
        ASSERT_TRUE(WriteFile(path, "old\n"));
        ScopedEnv update("PRISM_UPDATE_GOLDEN", c.update);
        ScopedEnv ci("CI", c.ci);

        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            ExpectGoldenFile(path, "new\n");
        }
        EXPECT_EQ(ReadFile(path), c.rewritten ? "new\n" : "old\n");
        if (!c.failure) {
            EXPECT_EQ(failures.size(), 0);
            continue;
        }
        // Refused under CI: the refusal and then the mismatch it leaves standing.
        ASSERT_GE(failures.size(), 1);
        const std::string first = failures.GetTestPartResult(0).message();
        EXPECT_NE(first.find(c.failure), std::string::npos) << first;
        const std::string last = failures.GetTestPartResult(failures.size() - 1).message();
        EXPECT_NE(last.find(path + " now reads:\nnew\n"), std::string::npos) << last;
    }
}

} // namespace
