// A program running beside a test, with its standard input a pipe whose closing tells a test
// lobby to end, and its output in files. `env` ("NAME=value") is added to the test's own
// environment, replacing a variable of the same name; `cwd`, when given, is its working folder.
#pragma once

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class Background {
  public:
    Background(const TempDir& dir, const std::string& name, const std::vector<std::string>& argv,
               const std::vector<std::string>& env = {}, const std::string& cwd = "")
        : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
        int in_pipe[2];
        if (pipe(in_pipe) != 0) {
            spawn_error_ = std::string("no pipe for its input: ") + std::strerror(errno);
            return;
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            environment.emplace_back(*e);
        for (const std::string& extra : env) {
            const std::string name_is = extra.substr(0, extra.find('=') + 1);
            std::erase_if(environment,
                          [&](const std::string& have) { return have.rfind(name_is, 0) == 0; });
            environment.push_back(extra);
        }
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        if (spawned != 0) {
            pid_ = -1;
            spawn_error_ = args[0] + std::string(" did not start: ") + std::strerror(spawned);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in_pipe[0]);
        input_ = in_pipe[1];
    }
    ~Background() { Stop(); }

    // The first line of its output (or of its standard error) beginning with `prefix`, waiting
    // for it; "" when none came in time.
    std::string Line(const std::string& prefix, int timeout_ms = 10000) {
        return FirstLine(out_, prefix, timeout_ms);
    }
    std::string ErrorLine(const std::string& prefix, int timeout_ms = 10000) {
        return FirstLine(err_, prefix, timeout_ms);
    }
    // Its exit status, or -1 when it did not end in time (it is killed then).
    int Wait(int timeout_ms) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            if (Ended()) return status_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (Ended()) return status_;
        Stop();
        return -1;
    }
    // Whether it has ended (or never started); its status is then Status().
    bool Ended() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid_ <= 0;
    }
    // The exit status once it ended; -1 while it runs, was killed by Stop() or never started.
    int Status() const { return status_; }
    // Why it never started; "" when it did.
    const std::string& SpawnError() const { return spawn_error_; }

    // A wait for a line of its standard error that follows the program's progress rather than
    // a fixed time: the first line beginning with `prefix` ("" when none came, `why` saying
    // why). It gives up once the program has ended, once a line beginning with one of
    // `given_up` came (the program's own word that the line will not come), when its standard
    // error has not grown for `stall_ms`, or after `cap_ms` in all.
    struct LineWait {
        std::string line, why;
    };
    LineWait AwaitErrorLine(const std::string& prefix, const std::vector<std::string>& given_up,
                            int stall_ms, int cap_ms) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto grew = start;
        size_t size = 0;
        for (;;) {
            // Whether it ended is read before its output, so that its last lines are seen.
            const bool ended = Ended();
            const std::string out = ReadFile(err_);
            std::string found = FindLine(out, prefix);
            if (!found.empty()) return {found, ""};
            for (const std::string& word : given_up) {
                found = FindLine(out, word);
                if (!found.empty()) return {"", "it gave up: " + found};
            }
            if (!spawn_error_.empty()) return {"", spawn_error_};
            if (ended) return {"", "it ended with status " + std::to_string(status_)};
            const auto now = Clock::now();
            if (out.size() != size) {
                size = out.size();
                grew = now;
            }
            auto ms = [](Clock::duration d) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
            };
            if (ms(now - grew) > stall_ms)
                return {"", "it printed nothing for " + std::to_string(ms(now - grew)) + " ms"};
            if (ms(now - start) > cap_ms)
                return {"", "no such line in " + std::to_string(ms(now - start)) + " ms"};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Writes `text` to its standard input (a scripted wait for input goes on at a line's end).
    bool Send(const std::string& text) {
        signal(SIGPIPE, SIG_IGN); // a program that ended makes the write fail, not the test
        return input_ >= 0 && write(input_, text.data(), text.size()) == ssize_t(text.size());
    }
    // Closes its standard input (a program that waits for it to end goes on).
    void CloseInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    void Stop() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        for (int i = 0; i < 100 && !Ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Ended()) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string Output() const { return ReadFile(out_); }
    std::string Errors() const { return ReadFile(err_); }

  private:
    // The first whole line of `text` beginning with `prefix`; "" when none.
    static std::string FindLine(const std::string& text, const std::string& prefix) {
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at, end - at);
            at = end + 1;
        }
        return "";
    }
    static std::string FirstLine(const std::string& file, const std::string& prefix,
                                 int timeout_ms) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            const std::string line = FindLine(ReadFile(file), prefix);
            if (!line.empty()) return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

    std::string out_, err_;
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -1;
    std::string spawn_error_;
};
