// Helpers the tests share.
#pragma once

#include "tests/support/bmp_reader.h"

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it by the
// process that made it: a death test's forked child that leaves through exit() runs the
// destructors of the program's long-lived folders too, and must not take them from the parent.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    int owner_pid_ = -1;
};

// Writes `data` to `path`, creating the folders on the way. Returns false on failure.
bool WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Runs the current directory change for the scope of the object.
class ScopedChdir {
  public:
    explicit ScopedChdir(const std::string& path);
    ~ScopedChdir();

  private:
    std::string old_;
};

// Result of running a program to its end.
struct ProgramRun {
    int status = -1;    // exit status, or 128 + signal
    std::string output; // standard output
    std::string errors; // standard error
    bool timed_out = false;
};

// Runs `argv[0]` with arguments in `cwd`, environment = ours plus `env` ("NAME=value"),
// no standard input, killed after `timeout_s` seconds.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::vector<std::string>& env = {}, int timeout_s = 60);

// Path of a program built in this tree (sr1-prism, a tool, ...).
std::string BuiltProgram(const std::string& name);
// Path of an installed program found on PATH (a tool tests use as an independent reader or
// writer); "" when it is missing.
std::string FindOnPath(const std::string& name);

// A headless run of a program driven by the scripted input driver, dumping the frames it
// presents into `dump_dir` (see ListFrameDumps).
struct ScriptedRun {
    std::string script;   // SR1_PRISM_AUTOSCRIPT: the steps, or '@' and a file
    std::string dump_dir; // SR1_PRISM_DUMP_DIR
    int dump_ms = 1;      // SR1_PRISM_DUMP_MS: 1 dumps every present
    // SR1_PRISM_DUMP_KINDS: the game's frames only, unless a check reads the composed output
    // ("frame,out"), which is far dearer to read back and write.
    std::string dump_kinds = "frame";
    std::vector<std::string> env; // further "NAME=value"
    int timeout_s = 60;
};
ProgramRun RunScripted(const std::vector<std::string>& argv, const std::string& cwd,
                       const ScriptedRun& run);
// The variables such a run adds to the environment, for a run started some other way (beside
// others, tests/support/background.h).
std::vector<std::string> ScriptedEnvironment(const ScriptedRun& run);

// Script steps pressing Ctrl+E `tries` times, `gap_ms` apart, each ended by ';'. An ejector,
// even undamaged, fires on one press in two (the draw decides), so a run that ends by ejecting
// presses until it does; the presses left over fall into whatever screen comes next.
std::string EjectKeys(int tries = 8, int gap_ms = 1000);

// Script steps typing `keys` one letter each, 100 ms apart, each ended by ';'.
std::string TypeKeys(const std::string& keys);

// The program ended with status 0 and no sanitizer spoke.
void ExpectCleanExit(const ProgramRun& result);

// Fails the test unless `log` holds each of `lines`, in this order, each found once after the
// one before it.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines);

// The frame dumps ("frame-NNNN.bmp", or "out-NNNN.bmp", the composed output, with that prefix)
// in `dir`, oldest first, as full paths.
std::vector<std::string> ListFrameDumps(const std::string& dir,
                                        const std::string& prefix = "frame-");
// The same dumps read, in that order; one that does not read fails the test and stays empty.
std::vector<BmpImage> ReadFrameDumps(const std::string& dir, const std::string& prefix = "frame-");

// This program's own path, for tests that run themselves as a child.
std::string SelfProgram();
