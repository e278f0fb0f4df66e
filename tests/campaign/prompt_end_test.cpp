// The real sr1-prism at waits that no input ends: a disk prompt nobody can answer ends the run
// naming the disk, and SIGTERM or SIGINT end any wait through the normal quit path.
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Runs the built program as a child process against a private copy of the sample set and checks
// how it leaves a wait. The missing-disk case goes through RunProgram, which hands back the
// finished run. The signal cases need the process while it is still waiting, so they use Child:
// Start spawns it, ReadUntil collects its output until the wait shows, the test sends the signal,
// and Wait drains the streams and reaps the process. That order matters, because a signal sent
// before the marker appears would test start-up instead of the wait.
extern char** environ;

namespace {

class PromptEnd : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(CopySampleSet(data_.path(), &error)) << error;
    }
    std::string Game() const { return data_ / SAMPLE_GAME_FOLDER; }
    // Deletes a file from this test's own copy, so other tests keep theirs. A failed unlink is
    // fatal only to this helper: the test is marked failed but its body goes on.
    void RemoveMarker(const char* name) const {
        ASSERT_EQ(unlink((Game() + "/GAMEDAT/" + name).c_str()), 0) << name;
    }
    std::vector<std::string> Env(const std::string& script) const {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                        "XDG_DATA_HOME=" + home_.path()};
        // An empty script leaves the variable unset instead of setting it to nothing, which is how
        // a test asks for a run without scripted input.
        if (!script.empty()) env.push_back("SR1_PRISM_AUTOSCRIPT=" + script);
        return env;
    }

    TempDir data_, home_;
};

TEST_F(PromptEnd, AMissingDiskNobodyCanInsertEndsTheRunNamingIt) {
    RemoveMarker("DISK.001");
    // Headless and no scripted input: no key can answer the prompt.
    ProgramRun run = RunProgram({BuiltProgram("sr1-prism")}, Game(), Env(""), 30);
    ASSERT_FALSE(run.timed_out) << run.output.size() << " bytes on standard output";
    // Status 1 sets this ending apart from the quit by signal, which the tests below expect to
    // give 0.
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("Disk 1 (DISK.001) is missing for DISKCHK.PAK, and no key can "
                              "come to answer its prompt.\n"),
              std::string::npos)
        << run.errors;
    EXPECT_LT(run.output.size(), 4096u);
    EXPECT_EQ(run.errors.find("Title menu"), std::string::npos) << run.errors;
}

// A running sr1-prism whose standard output and error the test reads.
struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;
    std::string output, errors;

    bool Start(const std::string& cwd, const std::vector<std::string>& extra_env) {
        int out_pipe[2], err_pipe[2];
        if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return false;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // No string may be added to env after this point: envp holds raw pointers into its
        // elements, and a reallocation would leave them dangling.
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp, argv;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = BuiltProgram("sr1-prism");
        argv = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write ends, or the pipes would never report end of file and
        // ReadUntil could not see the child's streams close.
        close(out_pipe[1]);
        close(err_pipe[1]);
        out = out_pipe[0];
        err = err_pipe[0];
        // posix_spawn returns the error number itself, so 0 is the only success.
        return rc == 0;
    }

    // Reads until `marker` shows in either stream, both close, or `limit_s` passed.
    bool ReadUntil(const std::string& marker, int limit_s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
        while (std::chrono::steady_clock::now() < deadline) {
            // The search covers everything gathered so far, so a marker split across two reads is
            // still found, as is one already read by an earlier call.
            if (!marker.empty() && (output.find(marker) != std::string::npos ||
                                    errors.find(marker) != std::string::npos))
                return true;
            pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
            // The 100 ms limit brings the loop back to its deadline check even when the child is
            // silent. A stream already closed has descriptor -1, which poll ignores.
            if (poll(fds, 2, 100) < 0) return false;
            bool open = false;
            for (int i = 0; i < 2; ++i) {
                int fd = i ? err : out;
                if (fd < 0) continue;
                open = true;
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fd);
                    (i ? err : out) = -1;
                } else {
                    (i ? errors : output).append(buffer, size_t(n));
                }
            }
            // With both streams closed, only a call that had no marker to find has succeeded; the
            // last bytes were already searched at the top of this pass.
            if (!open) return marker.empty();
        }
        return false;
    }

    // The exit status, or 128 + signal; -1 when it had to be killed.
    int Wait(int limit_s) {
        // Reading on while waiting keeps the child from blocking on a full pipe before it can
        // exit.
        const bool ended = ReadUntil("", limit_s);
        if (!ended) kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        if (!ended) return -1;
        // A child killed by an unhandled SIGTERM (15) gives 143 and by SIGINT (2) gives 130, so a
        // status of 0 shows that it exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(PromptEnd, SignalsEndEveryWaitThroughTheQuitPath) {
    RemoveMarker("DISK.001");
    struct Case {
        const char* wait;
        const char* marker; // shows once the wait has begun
        int signal;
    } cases[] = {
        // The scripted key is far away, so the prompt waits for it.
        {"disk prompt", "Please Insert Disk 1. Press any key to continue", SIGTERM},
        {"disk prompt", "Please Insert Disk 1. Press any key to continue", SIGINT},
    };
    for (const Case& c : cases) {
        Child child;
        // The key is due after 600 s, far beyond the 60 s and 30 s limits below, so it cannot be
        // what ends the wait.
        ASSERT_TRUE(child.Start(Game(), Env("600000 key Escape"))) << c.wait;
        ASSERT_TRUE(child.ReadUntil(c.marker, 60)) << c.wait << "\n" << child.errors;
        ASSERT_EQ(kill(child.pid, c.signal), 0);
        const int status = child.Wait(30);
        EXPECT_EQ(status, 0) << c.wait << " " << c.signal << "\n" << child.errors;
        // The prompt was shown once: no flood while it waited.
        EXPECT_LT(child.output.size(), 4096u) << c.wait;
        EXPECT_EQ(child.errors.find("ERROR: AddressSanitizer"), std::string::npos) << c.wait;
    }
}

TEST_F(PromptEnd, SignalEndsTheTitleWaitThroughTheQuitPath) {
    Child child;
    ASSERT_TRUE(child.Start(Game(), Env("600000 key Escape")));
    ASSERT_TRUE(child.ReadUntil("Title menu reached", 60)) << child.errors;
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.Wait(30), 0) << child.errors;
    // Had the scripted Escape ended the menu, this line would be in the log; its absence leaves
    // the signal as the cause.
    EXPECT_EQ(child.errors.find("Title menu: Escape"), std::string::npos) << child.errors;
}

} // namespace
