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
        if (pipe(in_pipe) != 0) return;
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
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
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
        for (int waited = 0; pid_ > 0 && waited < timeout_ms; waited += 20) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return -1;
    }
    // Closes its standard input (a program that waits for it to end goes on).
    void CloseInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    void Stop() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (pid_ <= 0) return;
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (kill(pid_, 0) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string Output() const { return ReadFile(out_); }
    std::string Errors() const { return ReadFile(err_); }

  private:
    static std::string FirstLine(const std::string& file, const std::string& prefix,
                                 int timeout_ms) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            const std::string out = ReadFile(file);
            for (size_t at = 0; at < out.size();) {
                const size_t end = out.find('\n', at);
                if (end == std::string::npos) break;
                if (out.compare(at, prefix.size(), prefix) == 0) return out.substr(at, end - at);
                at = end + 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

    std::string out_, err_;
    pid_t pid_ = -1;
    int input_ = -1;
};
