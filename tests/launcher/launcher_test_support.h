// Fixtures of the launcher's tests: disc images, a launcher folder with a fake game and a fake
// ship-model installer, a scripted user interface and the setup log's lines.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "launcher/iso_reader.h"
#include "launcher/launcher_ui.h"
#include "tests/support/test_support.h"
#include "tools/writers/disc_image.h"

// Lays out disc 1 under `folder`/root and builds `folder`/`name`. Returns the image path, or ""
// with the reason in `error`.
std::string MakeDiscImage(const std::string& folder, const std::string& name,
                          const DiscLayoutOptions& layout, const DiscIsoOptions& iso,
                          std::string* error);

// The lines of a setup log, without their CR LF.
std::vector<std::string> LogLines(const std::string& path);
// The log lines that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix);

// Every regular file under `folder`, as paths relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& folder);
// Compares two trees file by file and byte by byte; "" when equal, else the first difference.
std::string CompareTrees(const std::string& a, const std::string& b);

// Byte offset in the image of the directory record called `name` (as on the disc, e.g.
// "ARROW.VGA;1") in the folder `folder_path` ("SR1/GAMEDAT"), or -1.
int64_t FindRecordOffset(const std::string& image_path, const std::string& folder_path,
                         const std::string& name);
// The directory entry of a path ('/' separated, from the root), through the reader under test.
bool FindImageEntry(const std::string& image_path, const std::string& path, IsoEntry* entry);
// Reads or overwrites bytes of a file in place.
std::string ReadBytesAt(const std::string& path, uint64_t offset, size_t size);
void WriteBytesAt(const std::string& path, uint64_t offset, const std::string& bytes);

// A launcher folder: bin/sr1-prism is a fake game that writes its arguments, working folder
// and open descriptors to `game_record` and lingers for `linger_ms`.
struct LauncherFolder {
    std::string path;
    std::string game_record;
};
LauncherFolder MakeLauncherFolder(const std::string& path, int linger_ms = 0);
// Writes tools/install_ships.py with the given Python body.
void WriteShipsScript(const LauncherFolder& folder, const std::string& python_body);

// What the fake game saw.
struct GameRecord {
    bool present = false;
    std::vector<std::string> argv;
    std::string cwd;
    std::vector<int> fds;
};
// Waits up to `timeout_ms` for the record to be complete.
GameRecord WaitForGameRecord(const std::string& path, int timeout_ms);

// Descriptors of this process that a child would inherit (no close-on-exec).
std::vector<int> InheritableDescriptors();

// A scripted user interface: answers come from the queues; what was shown is recorded.
class ScriptedUi : public LauncherUi {
  public:
    struct Box {
        LauncherBox kind;
        std::string text;
    };
    struct Pick {
        LauncherPick result;
        std::string path;
    };
    std::deque<int> box_answers;   // for information and question boxes; empty: Cancel / No
    std::deque<Pick> pick_answers; // empty: cancelled
    std::vector<Box> boxes;
    std::vector<std::string> progress_texts; // every text the window showed, in order
    int progress_opened = 0;
    int pumps = 0;

    int show_box(LauncherBox kind, const char* text) override;
    LauncherPick pick_image(const char* title, std::string* path) override;
    void progress_open(const char* text) override;
    void progress_set_text(const char* text) override;
    void progress_close() override { open_ = false; }
    int progress_is_open() override { return open_; }
    void pump() override { ++pumps; }

    int BoxesOfKind(LauncherBox kind) const;

  private:
    bool open_ = false;
};

// Puts a scripted interface in place for the scope of the object.
class ScopedUi {
  public:
    explicit ScopedUi(LauncherUi* ui) { launcher_set_ui(ui); }
    ~ScopedUi() { launcher_set_ui(nullptr); }
};
