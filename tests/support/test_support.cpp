/*
 * Helpers for temporary folders, files, child programs and frame dumps. RunProgram is the centre:
 * it spawns a child with both outputs on pipes, Collect reads them until they close or time runs
 * out, and the child is then reaped. RunScripted reaches it with the environment from
 * ScriptedEnvironment, and ExpectCleanExit judges the ProgramRun that comes back.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/prism-test.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data())) {
        path_ = buffer.data();
        owner_pid_ = int(getpid());
    }
}

TempDir::~TempDir() {
    // A forked child has a copy of this object; the process check keeps its exit from deleting the
    // folder under the parent. An empty path means that mkdtemp failed.
    if (path_.empty() || int(getpid()) != owner_pid_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool WriteFile(const std::string& path, const std::string& data) {
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    return bool(out);
}

std::string ReadFile(const std::string& path) {
    // A file that can't be opened reads as "", just like an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", ""
    // and "b".
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

ScopedChdir::ScopedChdir(const std::string& path) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) old_ = cwd;
    // After a failed change there is nothing to undo, and the empty old_ tells the destructor so.
    if (chdir(path.c_str()) != 0) old_.clear();
}

ScopedChdir::~ScopedChdir() {
    // Going on in the wrong folder would mislead every later relative path, and a destructor has
    // no result to return.
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::abort();
}

// Drains both pipes until the child closes them or the deadline passes.
static void Collect(int out_fd, int err_fd, ProgramRun& run,
                    std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.output, &run.errors};
    int open_fds = 2;
    char buffer[4096];
    while (open_fds > 0) {
        // The time left is worked out afresh on each pass, so a child that keeps printing cannot
        // stretch the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            run.timed_out = true;
            return;
        }
        if (poll(fds, 2, int(left)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up must lead to a read as well: output may still be waiting, and only a read
            // of 0 shows the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                // poll ignores negative descriptors, so a finished pipe no longer wakes the loop
                // while the other is still open.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s) {
    ProgramRun run;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec leaves the child only the copies made at 1 and 2. A stray write end held by
    // another process would keep the pipe from ending.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return run;

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& extra : env) {
        std::string name = extra.substr(0, extra.find('='));
        // The comparison includes the "=", so an extra "CI=1" replaces CI but leaves a variable
        // such as CI_NAME alone.
        std::erase_if(environment, [&](const std::string& have) {
            return have.compare(0, name.size() + 1, name + "=") == 0;
        });
        environment.push_back(extra);
    }
    std::vector<char*> envp, args;
    // Pointers are taken only once the strings are final, since a growing vector would move them.
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string& a : argv_copy)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path; FindOnPath supplies
    // one for a bare name.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go before Collect, or the pipes would never report their end.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        run.errors = std::string("spawn failed: ") + std::strerror(rc);
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    Collect(out_pipe[0], err_pipe[0], run, deadline);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (run.timed_out) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets 128 plus its number: the SIGKILL after a timeout gives 128 +
    // 9 = 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string EjectKeys(int tries, int gap_ms) {
    std::string keys;
    // Two tries with a gap of 500 give "500 key Left_Ctrl;30 key e;" twice over.
    for (int i = 0; i < tries; ++i)
        keys += std::to_string(gap_ms) + " key Left_Ctrl;30 key e;";
    return keys;
}

std::string TypeKeys(const std::string& keys) {
    std::string script;
    for (char c : keys)
        script += std::string("100 key ") + c + ";";
    return script;
}

std::string BuiltProgram(const std::string& name) {
    std::string top = PRISM_BIN_DIR;
    for (const char* sub : {"/", "/tools/", "/tests/"}) {
        std::string path = top + sub + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return top + "/" + name;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin";
    size_t at = 0;
    // With "/a::/b" the passes cover "/a", an empty entry that is skipped, and "/b"; `at` then
    // becomes 7, past the length of 6, and the loop ends.
    while (at <= folders.size()) {
        const size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

std::vector<std::string> ScriptedEnvironment(const ScriptedRun& run) {
    // SDL's software renderer: the headless GL drivers leave allocations the leak checker
    // reports at exit.
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy",
                                    "SDL_RENDER_DRIVER=software",
                                    "SDL_FRAMEBUFFER_ACCELERATION=0",
                                    "SR1_PRISM_AUTOSCRIPT=" + run.script,
                                    "SR1_PRISM_DUMP_DIR=" + run.dump_dir,
                                    "SR1_PRISM_DUMP_MS=" + std::to_string(run.dump_ms),
                                    "SR1_PRISM_DUMP_KINDS=" + run.dump_kinds};
    for (const std::string& extra : run.env) {
        // The name keeps its "=" here, so an entry of run.env replaces exactly the default it
        // names, and the last of several wins.
        std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
        env.push_back(extra);
    }
    return env;
}

ProgramRun RunScripted(const std::vector<std::string>& argv, const std::string& cwd,
                       const ScriptedRun& run) {
    return RunProgram(argv, cwd, ScriptedEnvironment(run), run.timeout_s);
}

std::vector<std::string> ListFrameDumps(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> dumps;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        // At least one character must stand between the prefix and ".bmp".
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 4 &&
            name.compare(name.size() - 4, 4, ".bmp") == 0)
            dumps.push_back(entry.path().string());
    }
    // The numbers are zero-padded to four digits and may grow past them.
    std::sort(dumps.begin(), dumps.end(), [](const std::string& a, const std::string& b) {
        // Shorter names come first, so 9999 sorts before 10000; plain text order would reverse
        // them.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return dumps;
}

std::vector<BmpImage> ReadFrameDumps(const std::string& dir, const std::string& prefix) {
    std::vector<BmpImage> images;
    for (const std::string& path : ListFrameDumps(dir, prefix)) {
        BmpImage image;
        std::string error;
        EXPECT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
        // An unreadable dump fails the test but still takes its place, so indexes match
        // ListFrameDumps.
        images.push_back(image);
    }
    return images;
}

std::string SelfProgram() {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return ec ? std::string() : path;
}

void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
        // The next search starts behind this match, so a line listed twice must occur twice in the
        // log.
        at = found + line.size();
    }
}

void ExpectCleanExit(const ProgramRun& result) {
    EXPECT_EQ(result.status, 0) << result.errors;
    // The undefined-behaviour sanitizer by default reports and carries on, so a run can end with 0
    // and still have a report in its errors.
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;
}
