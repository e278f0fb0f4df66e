/*
 * Runs the steps between starting the launcher and starting the game. launcher_main fills
 * launcher_paths first, because every later step reads its paths from there. launcher_run then
 * installs the data when asked to or when launcher_data_installed finds it incomplete, offers the
 * ship models, closes the log and spawns the game. The ship installer is a child process whose
 * output lines drive the progress window through ShipsRun. A failed data setup ends the run, while
 * failed ship models don't stop the game from starting.
 */
#include "launcher/launcher.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "launcher/install.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_process.h"
#include "launcher/launcher_ui.h"
#include "platform/startup.h"

LauncherPaths launcher_paths;
// Read when launcher_set_folder builds the paths, so a change after that call no longer moves the
// interpreter; it would only alter the "couldn't start" message.
std::string launcher_ships_interpreter = PRISM_SHIPS_INTERPRETER;

namespace {

constexpr const char* kProgramName = "Play Skyreach Prism";

constexpr const char* kChooseImageText =
    "Skyreach Prism installs from your own copy of Skyreach: The Zhorani Chronicle, as a disc "
    "image (.iso) of disc 1.\n\nChoose the image file. (Have the CD? Make an .iso of disc 1 with "
    "a disc-imaging program first.)";
constexpr const char* kDialogTitle = "Your Skyreach: The Zhorani Chronicle disc image (disc 1)";
constexpr const char* kBadImageText =
    "That image isn't Skyreach: The Zhorani Chronicle, disc 1 (its SR1 folder isn't there, or "
    "its files aren't the Zhorani Chronicle's), or it couldn't be read. Nothing was installed.";
constexpr const char* kNoDialogText =
    "No file dialog can be shown here (it needs a desktop with zenity installed).\n\nInstall "
    "from a terminal instead:\n\"Play Skyreach Prism\" --setup-from /path/to/disc1.iso";
constexpr const char* kShipsQuestionText =
    "Nine of the ships come with the game as HD models. The 3D models of the others are the "
    "maker's own, from the family's second game.\n\nSetup can download the maker's 3D archive "
    "(271 MB) from a download site and build the ships from it on this PC in a few minutes. "
    "Without them the ships keep the game's own art.\n\nSet up the 3D ships now? (\"Play "
    "Skyreach Prism --ships\" asks again later.)";
constexpr const char* kShipsFailedFormat =
    "The 3D ships couldn't be set up: %s.\n\nThe game plays with its original art; \"Play "
    "Skyreach Prism --ships\" tries again.";
constexpr const char* kGameWontStartText =
    "Skyreach Prism couldn't start bin/sr1-prism.\n\nUnzip the whole folder first (don't run it "
    "from inside the zip), and keep bin, data, models and cutscenes together.";

constexpr const char* kShipsStatus = "Getting the 3D ships...";
constexpr const char* kShipsNoPipe = "couldn't start the ship setup";
constexpr const char* kShipsStoppedPartWay =
    "the ship setup stopped part way (run it again: it carries on)";
// Longest piece of installer output held as one line. The rest of a longer line is handled as a
// line of its own: 600 bytes without a newline become 511 and then 89.
constexpr size_t kShipsLineBytes = 511;
constexpr int kShipsStepCharacters = 255;
constexpr int kShipsErrorCharacters = 511;
// Upper limit on one wait for output, so the progress window is still pumped about 20 times a
// second while the installer is silent.
constexpr int kShipsPollMs = 50;

// Follows symbolic links, and any stat failure counts as absent: a dangling link or an unreadable
// parent folder gives false.
bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The first `characters` UTF-8 characters of `text`.
std::string utf8_prefix(const std::string& text, int characters) {
    // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it, so a cut
    // never splits a character. Two characters of "aéb" are 3 bytes: one for "a", two for "é".
    size_t i = 0;
    for (int n = 0; n < characters && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

// Requires a digit first because strtoul itself would accept leading spaces and a sign. `*p` moves
// past the number on success only; a number too large for unsigned long is refused.
bool parse_unsigned(const char** p, unsigned long* value) {
    if (**p < '0' || **p > '9') return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoul(*p, &end, 10);
    if (errno == ERANGE) return false;
    *p = end;
    return true;
}

// "PROGRESS done total": two unsigned decimal numbers.
bool parse_progress(const std::string& rest, unsigned long* done, unsigned long* total) {
    // Exactly one space must separate the numbers and nothing may follow the second: "12 340"
    // gives 12 and 340, while "12  340" and "12 340 " are refused.
    const char* p = rest.c_str();
    if (!parse_unsigned(&p, done) || *p != ' ') return false;
    ++p;
    return parse_unsigned(&p, total) && *p == 0;
}

// One run of the ship-model installer, reading its lines as they come.
struct ShipsRun {
    LauncherUi* ui = nullptr;
    // The latest STEP text, kept because a PROGRESS line redraws the whole window text with the
    // count below it.
    std::string step = kShipsStatus;
    std::string error;
    // Bytes of a line not yet ended; they stay here between reads, since one read may stop in the
    // middle of a line.
    std::string line;
    bool done = false;

    // Acts on the collected line, then empties it for the next. Prefixes must stand at the very
    // start (rfind with position 0), and a line of no known kind is just logged.
    void take_line() {
        launcher_log("ships: %s", line.c_str());
        if (line.rfind("STEP ", 0) == 0) {
            step = utf8_prefix(line.substr(5), kShipsStepCharacters);
            if (ui->progress_is_open()) ui->progress_set_text(step.c_str());
        } else if (line.rfind("PROGRESS ", 0) == 0) {
            unsigned long count = 0, total = 0;
            if (parse_progress(line.substr(9), &count, &total) && ui->progress_is_open()) {
                // Two 64-bit numbers take at most 20 digits each; with " of " and the NUL that is
                // 45 bytes, so 64 hold them.
                char text[64];
                std::snprintf(text, sizeof text, "%lu of %lu", count, total);
                ui->progress_set_text((step + "\n" + text).c_str());
            }
        } else if (line == "DONE") {
            done = true;
        } else if (line.rfind("ERROR ", 0) == 0) {
            error = utf8_prefix(line.substr(6), kShipsErrorCharacters);
        }
        line.clear();
    }

    void take_bytes(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            char c = data[i];
            // Dropped wherever it stands, so "DONE\r\n" still compares equal to "DONE".
            if (c == '\r') continue;
            if (c == '\n') {
                take_line();
                continue;
            }
            line.push_back(c);
            if (line.size() == kShipsLineBytes) take_line();
        }
    }

    // Reads what the pipe holds now. False once it is closed.
    bool drain(int fd) {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                take_bytes(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // EAGAIN means the pipe is empty for now but still open. It takes a non-blocking
            // descriptor to get that answer; end of file (0) or any other error gives false, which
            // ends the caller's loop.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
};

// One attempt; returns with `done` or the reason of the failure in `error`.
void run_ships_installer(const LauncherOptions& options, ShipsRun* run) {
    LauncherUi* ui = launcher_ui();
    run->ui = ui;
    // With --ships-yes no window is opened, which is why ShipsRun asks progress_is_open before
    // setting a text.
    if (!options.ships_yes) ui->progress_open(kShipsStatus);
    run->error.clear();

    const LauncherPaths& p = launcher_paths;
    LauncherChild child;
    switch (launcher_spawn_piped({p.interpreter, "-I", p.ships_script, p.folder}, p.folder.c_str(),
                                 &child)) {
    case LAUNCHER_SPAWN_NO_PIPE:
        run->error = kShipsNoPipe;
        break;
    case LAUNCHER_SPAWN_NOT_STARTED:
        run->error = "couldn't start " + launcher_ships_interpreter;
        break;
    case LAUNCHER_SPAWN_OK: {
        for (;;) {
            ui->pump();
            pollfd pfd{child.output_fd, POLLIN, 0};
            int ready = poll(&pfd, 1, kShipsPollMs);
            // A hang-up makes poll return above 0 too; drain then takes the remaining bytes, reads
            // the end of file and ends the loop. The child is asked about only when poll brought
            // nothing.
            if (ready > 0) {
                if (!run->drain(child.output_fd)) break; // the pipe broke
            } else if (launcher_wait_child(&child, 0, nullptr)) {
                // Ended, but something of its own may hold the pipe: take what is there.
                run->drain(child.output_fd);
                break;
            }
        }
        // The last line may have come without a newline; a final "DONE" or "ERROR ..." would be
        // lost without this.
        if (!run->line.empty()) run->take_line();
        // The loop can also end because the pipe closed, which doesn't prove that the child has
        // ended, so it is waited for before being closed.
        launcher_wait_child(&child, -1, nullptr);
        launcher_close_child(&child);
        break;
    }
    }
    ui->progress_close();
    // Success rests on the DONE line alone. An ERROR line keeps its own reason; this general one
    // fills in when the output ended with neither.
    if (!run->done && run->error.empty()) run->error = kShipsStoppedPartWay;
}

} // namespace

int launcher_set_folder(const std::string& folder, std::string* error) {
    // Built in a local copy and assigned after the length checks, so a refused folder leaves
    // launcher_paths as it was.
    LauncherPaths p;
    p.folder = folder;
    p.data = folder + "/data/SR1";
    p.setup_log = folder + "/setup.log";
    // A setting that starts with '/' is used as it is. Otherwise it is joined to the folder:
    // "python/bin/python3" in "/opt/prism" gives "/opt/prism/python/bin/python3".
    p.interpreter = launcher_ships_interpreter.rfind('/', 0) == 0
                        ? launcher_ships_interpreter
                        : folder + "/" + launcher_ships_interpreter;
    p.ships_script = folder + "/tools/install_ships.py";
    p.models = folder + "/models";
    p.ship_model = p.models + "/type00.srm";
    p.ships_marker = p.models + "/ships-not-now";
    p.game = folder + "/bin/sr1-prism";
    // The data folder holds the game's tree below it; leave room for it rather than cut later.
    for (const std::string* path : {&p.data, &p.setup_log, &p.interpreter, &p.ships_script,
                                    &p.ship_model, &p.ships_marker, &p.game}) {
        // With a PATH_MAX of 4096 the longest path accepted is 3839 bytes: 3839 + 256 = 4095
        // passes, 3840 + 256 = 4096 doesn't. `models` needs no check of its own, as ship_model is
        // longer.
        if (path->size() + 256 >= PATH_MAX) {
            *error = "the launcher's folder path is too long (" + std::to_string(folder.size()) +
                     " bytes): move the Skyreach Prism folder somewhere shorter. Folder: " + folder;
            return 0;
        }
    }
    launcher_paths = p;
    return 1;
}

int launcher_find_own_folder(std::string* folder, std::string* error) {
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
        *error = std::string("can't find the launcher's own folder: ") + std::strerror(errno);
        return 0;
    }
    // readlink cuts a long path without an error and adds no NUL, so a completely full buffer has
    // to be taken as cut.
    if (size_t(n) >= buffer.size()) {
        *error = "the launcher's folder path is too long: move the Skyreach Prism folder somewhere "
                 "shorter";
        return 0;
    }
    std::string path(buffer.data(), size_t(n));
    // "/opt/prism/launcher" gives "/opt/prism". For a program directly in the root the slash is at
    // 0, and "/" is kept because the prefix before it would be empty.
    size_t slash = path.find_last_of('/');
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    return 1;
}

int launcher_parse_options(int argc, const char* const* argv, LauncherOptions* options,
                           std::string* error) {
    *options = LauncherOptions{};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--setup") == 0) {
            options->setup = 1;
        } else if (std::strcmp(a, "--no-play") == 0) {
            options->no_play = 1;
        } else if (std::strcmp(a, "--setup-from") == 0) {
            // An empty argument is refused like a missing one.
            if (i + 1 >= argc || !*argv[i + 1]) {
                *error = "\"--setup-from\" needs the path of a disc image after it";
                return 0;
            }
            options->setup_from = 1;
            // Stepping `i` past the path keeps it from being read as an option in the next round.
            options->setup_from_path = argv[++i];
        } else if (std::strcmp(a, "--ships") == 0) {
            options->ships = 1;
        } else if (std::strcmp(a, "--ships-yes") == 0) {
            options->ships_yes = 1;
        }
    }
    return 1;
}

int launcher_data_installed() {
    const std::string& data = launcher_paths.data;
    int data_fd = open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data_fd < 0) return 0;
    struct stat st;
    int installed = 0;
    // The mark is checked first, so an install that was broken off counts as missing however many
    // files it left. It must be a regular file itself; a link to one doesn't count.
    if (fstatat(data_fd, INSTALL_DONE_MARKER, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        // The disc's names are upper case, but a folder of the same name in any case is the same.
        int list_fd = dup(data_fd);
        fcntl(list_fd, F_SETFD, FD_CLOEXEC);
        DIR* dir = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
        // Names differing only in case can exist side by side, so the search goes on past a match
        // that can't be opened or holds too few files.
        while (dir && !installed) {
            dirent* e = readdir(dir);
            if (!e) break;
            if (strcasecmp(e->d_name, "GAMEDAT") != 0) continue;
            int gamedat_fd = openat(data_fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR* gamedat = gamedat_fd >= 0 ? fdopendir(gamedat_fd) : nullptr;
            if (!gamedat) {
                if (gamedat_fd >= 0) close(gamedat_fd);
                continue;
            }
            int files = 0;
            while (dirent* f = readdir(gamedat)) {
                if (std::strcmp(f->d_name, ".") == 0 || std::strcmp(f->d_name, "..") == 0) continue;
                // Links aren't followed, so a link counts as a file even when it points to a
                // folder. gamedat_fd belongs to the DIR by now and stays usable until closedir.
                if (fstatat(gamedat_fd, f->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    !S_ISDIR(st.st_mode))
                    ++files;
            }
            closedir(gamedat);
            installed = files >= 20;
        }
        // If fdopendir failed, the duplicate is still ours to close.
        if (dir)
            closedir(dir);
        else if (list_fd >= 0)
            close(list_fd);
    }
    close(data_fd);
    return installed;
}

void launcher_ship_models(const LauncherOptions& options) {
    const LauncherPaths& p = launcher_paths;
    // These conditions hold even with --ships or --ships-yes: without the installer there is
    // nothing to run, and a ship model already in place means the work is done.
    if (!path_exists(p.interpreter) || !path_exists(p.ships_script) || path_exists(p.ship_model))
        return;
    if (!options.ships && !options.ships_yes && path_exists(p.ships_marker)) return;
    LauncherUi* ui = launcher_ui();
    if (!options.ships_yes && !ui->show_box(LAUNCHER_BOX_QUESTION, kShipsQuestionText)) {
        // The models folder may not exist yet, and the marker needs it. Failures are ignored here:
        // without a marker the question simply comes again at the next start.
        mkdir(p.models.c_str(), 0755);
        int fd = open(p.ships_marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
        launcher_log("ships: not now");
        return;
    }
    // An earlier refusal no longer holds. Should both attempts fail, the next start asks again
    // instead of staying silent.
    unlink(p.ships_marker.c_str());
    ShipsRun run;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A fresh state for each attempt, so that no step text, half line or error carries over
        // from the first.
        run = ShipsRun{};
        run_ships_installer(options, &run);
        if (run.done) {
            launcher_log("ships: installed");
            return;
        }
        launcher_log("ships: failed: %s", run.error.c_str());
    }
    if (!options.ships_yes) {
        std::vector<char> text(std::strlen(kShipsFailedFormat) + run.error.size() + 1);
        std::snprintf(text.data(), text.size(), kShipsFailedFormat, run.error.c_str());
        ui->show_box(LAUNCHER_BOX_WARNING, text.data());
    }
}

int launcher_start_game() {
    return launcher_spawn_detached({launcher_paths.game, "--dx12"}, launcher_paths.data.c_str());
}

int launcher_run(int argc, const char* const* argv) {
    LauncherOptions options;
    std::string error;
    if (!launcher_parse_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
        return EXIT_STATUS_FATAL;
    }
    LauncherUi* ui = launcher_ui();
    const LauncherPaths& p = launcher_paths;

    // An explicit request installs even over complete data; otherwise setup runs when the check of
    // the data folder fails.
    if (options.setup || options.setup_from || !launcher_data_installed()) {
        launcher_log_open(p.setup_log.c_str());
        launcher_log("setup: data in %s", p.data.c_str());
        int installed = 0;
        if (options.setup_from) {
            installed = install_from_image(options.setup_from_path.c_str(), 1);
            // No dialog tells this user: the reason goes where they typed the command.
            if (!installed)
                std::fprintf(stderr, "%s: %s\n", kProgramName, install_failure_reason().c_str());
        } else {
            for (;;) {
                if (!ui->show_box(LAUNCHER_BOX_INFORMATION, kChooseImageText)) break;
                std::string picked;
                LauncherPick pick = ui->pick_image(kDialogTitle, &picked);
                if (pick == LAUNCHER_PICK_UNAVAILABLE) {
                    ui->show_box(LAUNCHER_BOX_WARNING, kNoDialogText);
                    break;
                }
                // Cancelling the file dialog returns to the explaining box; declining that box is
                // what leaves the loop without an install.
                if (pick == LAUNCHER_PICK_CANCELLED) continue;
                launcher_log("picked %s", picked.c_str());
                if (install_from_image(picked.c_str(), 0)) {
                    installed = 1;
                    break;
                }
                std::string text = kBadImageText;
                if (!install_failure_reason().empty())
                    text += "\n\nWhat was wrong: " + install_failure_reason();
                ui->show_box(LAUNCHER_BOX_WARNING, text.c_str());
            }
        }
        // The installer's own success isn't enough: the data folder must also pass the check that
        // the next start will make.
        if (!installed || !launcher_data_installed()) {
            launcher_log("setup %s", "not done");
            launcher_log_close();
            return EXIT_STATUS_FATAL;
        }
        launcher_log("setup %s", "done");
    }
    // Still open when setup has just run; a start that skipped setup opens it here for the ship
    // step's lines.
    if (!launcher_log_is_open()) launcher_log_open(p.setup_log.c_str());

    launcher_ship_models(options);

    launcher_log_close();
    if (options.no_play) return EXIT_STATUS_OK;
    if (!launcher_start_game()) {
        ui->show_box(LAUNCHER_BOX_ERROR, kGameWontStartText);
        return EXIT_STATUS_FATAL;
    }
    return EXIT_STATUS_OK;
}

int launcher_main(int argc, char** argv) {
    std::string folder, error;
    // launcher_run works from launcher_paths, so the folder must be found and set first. `||`
    // stops at the first failure, leaving that step's message for the box.
    if (!launcher_find_own_folder(&folder, &error) || !launcher_set_folder(folder, &error)) {
        launcher_ui()->show_box(LAUNCHER_BOX_ERROR, error.c_str());
        return EXIT_STATUS_FATAL;
    }
    int status = launcher_run(argc, argv);
    launcher_ui_shutdown();
    SDL_Quit();
    return status;
}
