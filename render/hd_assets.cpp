/*
 * Finds the files of an HD pack in an ordered list of folders and reads movie cues and fields of
 * view from small text files there. Lookups by plain name, by ".mp4" and by ".txt" all end in
 * cutscene_find_asset, which returns the first candidate path that opens. The two read functions
 * load the text file whole and pass its bytes to the matching parse function, which uses no global
 * state. Folder overrides, the pack answer and the remembered misses are globals that last until a
 * setter or hd_assets_reset_state changes them.
 */
#include "render/hd_assets.h"
#include "render/render_services.h"

#include "platform/paths.h"
#include "platform/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#ifndef PRISM_DEVELOPER_CUTSCENES
#define PRISM_DEVELOPER_CUTSCENES ""
#endif

namespace {

constexpr size_t kCueFileLimitBytes = 1 << 20; // far beyond 32 lines of 159 characters

// The answer depends on the base folder, so hd_assets_set_folders puts it back to -1.
int installed = -1; // -1: not found out yet
bool folders_overridden = false;
std::string base_override, developer_override;
void (*lookup_observer)(const char* file) = nullptr;
// While a scene plays, the paths that did not open: its lines ask for the same recordings at
// every replay, eight folders and names a line. Kept for that scene only, so that a file added
// meanwhile is found by the next one.
bool remembering_misses = false;
std::unordered_set<std::string> missing_paths;

// An empty result means no base folder, and callers then leave out the candidates built on it.
// Paths are made by plain appending, so the folder has to end in a separator.
std::string BaseFolder() {
    if (folders_overridden) return base_override;
    char base[4096];
    return ProgramBaseFolder(base, sizeof base) ? std::string(base) : std::string();
}

std::string DeveloperFolder() {
    return folders_overridden ? developer_override : std::string(PRISM_DEVELOPER_CUTSCENES);
}

// "<name><extension>" within the longest file name the file systems hold: a longer name is
// cut, never its extension.
constexpr size_t kAssetFileNameMax = 255;
// With ".mp4" the name keeps at most 255 - 4 = 251 characters, so name, extension and terminating
// zero fit the 256 bytes exactly.
void AssetFileName(const char* name, const char* extension, char (&file)[kAssetFileNameMax + 1]) {
    const int keep = int(kAssetFileNameMax - std::strlen(extension));
    std::snprintf(file, sizeof file, "%.*s%s", keep, name, extension);
}

bool Opens(const std::string& path) {
    FILE* file = OpenFileForReading(path.c_str(), 0);
    if (!file) return false;
    std::fclose(file);
    return true;
}

} // namespace

// Either marker file is enough. A 0 is kept just like a 1, so a pack added while the program runs
// goes unnoticed until the folders are set again.
int hd_assets_installed() {
    if (installed >= 0) return installed;
    const std::string base = BaseFolder();
    installed = !base.empty() && (Opens(base + "../models/nozzles.txt") ||
                                  Opens(base + "../cutscenes/room-bar.txt"))
                    ? 1
                    : 0;
    return installed;
}

// The order in which candidates are added is their precedence. The path is emptied first, so a
// failed lookup leaves no old path behind.
int cutscene_find_asset(const char* file, char* path, size_t path_size) {
    if (path && path_size) path[0] = 0;
    if (!file || !*file || !path || !path_size) return 0;
    // Called before a folder is tried, so the observer also hears of files that are not found.
    if (lookup_observer) lookup_observer(file);
    const std::string base = BaseFolder();
    const char* environment = std::getenv("SR1_PRISM_CUTSCENES");
    std::string candidates[4];
    int count = 0;
    if (environment && *environment) candidates[count++] = std::string(environment) + "/" + file;
    if (!base.empty()) candidates[count++] = base + "../cutscenes/" + file;
    const std::string developer = DeveloperFolder();
    if (!developer.empty() && !hd_assets_installed()) candidates[count++] = developer + "/" + file;
    if (!base.empty()) candidates[count++] = base + "cutscenes/" + file;
    for (int i = 0; i < count; ++i) {
        // size() leaves out the terminating zero, hence >=. A path that is too long ends just this
        // candidate, as a later folder may be shorter.
        if (candidates[i].size() >= path_size) continue;
        if (remembering_misses && missing_paths.count(candidates[i])) continue;
        if (!Opens(candidates[i])) {
            if (remembering_misses) missing_paths.insert(candidates[i]);
            continue;
        }
        std::memcpy(path, candidates[i].c_str(), candidates[i].size() + 1);
        return 1;
    }
    return 0;
}

int cutscene_find_mp4(const char* name, char* path, size_t path_size) {
    if (path && path_size) path[0] = 0;
    // An empty name has to stop here, because AssetFileName would turn it into the valid file name
    // ".mp4".
    if (!name || !*name) return 0;
    char file[kAssetFileNameMax + 1];
    AssetFileName(name, ".mp4", file);
    return cutscene_find_asset(file, path, path_size);
}

// Judges the text alone and opens nothing. ".." is refused anywhere, so "a..b" fails too, while a
// subfolder as in "voice/a" passes.
int cutscene_asset_name_safe(const char* name) {
    if (!name || !*name) return 0;
    const bool leading_separator = name[0] == '/' || name[0] == '\\';
    // isalpha is undefined for negative char values, hence the cast.
    const bool drive = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    if (leading_separator || drive || std::strstr(name, "..")) {
        std::fprintf(stderr,
                     "cutscene: the asset name \"%s\" is refused: it must name a file "
                     "inside the HD asset folders\n",
                     name);
        return 0;
    }
    return 1;
}

int cutscene_find_named_asset(const char* name, char* path, size_t path_size) {
    if (path && path_size) path[0] = 0;
    if (!cutscene_asset_name_safe(name)) return 0;
    return cutscene_find_asset(name, path, path_size);
}

// The bytes need no terminating zero. A line takes a slot in cues once its keyword and time have
// passed every check: "voice 1500 a.wav" becomes time 1500, kind 1, text "a.wav" and value 0.
int cutscene_parse_cues(const char* text, size_t size, CutsceneCue* cues, int max_cues,
                        const char* file) {
    if (!text || !cues || max_cues <= 0) return 0;
    if (max_cues > kCutsceneMaxCues) max_cues = kCutsceneMaxCues;
    // Each line that is not read as its author meant gets one line naming it.
    auto report = [file](int number, const char* why) {
        if (file) std::fprintf(stderr, "cutscene: %s line %d %s\n", file, number, why);
    };
    int count = 0, number = 0;
    size_t at = 0;
    while (at < size) {
        // One line of up to 159 characters; the rest of a longer line is dropped, so that it
        // never reads as a cue of its own. CR, LF and NUL end it.
        char line[160];
        size_t length = 0;
        bool cut = false;
        while (at < size && text[at] != '\n') {
            const char c = text[at++];
            // The NUL is consumed, so what follows it is read as a new line with its own number.
            if (c == 0) break;
            if (c == '\r') continue;
            if (length < sizeof line - 1)
                line[length++] = c;
            else
                cut = true;
        }
        if (at < size && text[at] == '\n') ++at;
        line[length] = 0;
        ++number;
        char keyword[16];
        int after_keyword = 0;
        // %n notes where the keyword ends, which the test for a minus sign below starts from.
        if (std::sscanf(line, "%15s%n", keyword, &after_keyword) < 1) continue; // blank
        if (keyword[0] == '#') continue;
        unsigned time = 0;
        int rest = 0;
        // The blank before %n skips the space after the time, so rest is the index where the cue's
        // text starts. %n does not count towards the result.
        if (std::sscanf(line, "%15s %u %n", keyword, &time, &rest) < 2) {
            report(number, "is skipped: it is not a keyword and a time in ms");
            continue;
        }
        // %u takes "-5" as 4294967291: a negative time would be a hold of 50 days.
        const char* time_text = line + after_keyword;
        while (*time_text == ' ' || *time_text == '\t')
            ++time_text;
        if (*time_text == '-') {
            report(number, "is skipped: its time is negative");
            continue;
        }
        // The position in this table is stored as the cue's kind, so the order must match
        // CutsceneCueKind.
        static const char* const kKeywords[] = {"sfx", "voice", "text", "title", "hold"};
        int kind = -1;
        for (int k = 0; k < 5; ++k)
            if (std::strcmp(keyword, kKeywords[k]) == 0) kind = k;
        if (kind < 0) {
            // A movie's field of view shares its file with its cues.
            if (std::strcmp(keyword, "fov") != 0)
                report(number, "is skipped: its keyword is none of sfx, voice, text, title, hold");
            continue;
        }
        // Tested after the keyword, so comments, blanks and "fov" lines behind the last allowed
        // cue cause no report.
        if (count == max_cues) {
            char why[64];
            std::snprintf(why, sizeof why, "and those after it are skipped: %d cues at most",
                          max_cues);
            report(number, why);
            break;
        }
        if (cut) report(number, "is cut at 159 characters");
        CutsceneCue& cue = cues[count++];
        cue = CutsceneCue{};
        cue.time = time;
        cue.kind = static_cast<uint32_t>(kind);
        std::snprintf(cue.text, sizeof cue.text, "%s", line + rest);
        if (kind == CUE_SFX) {
            char* end = nullptr;
            const long value = std::strtol(cue.text, &end, 10);
            // -1 stands for text without a leading number or a value outside 32 bits; "12 x" still
            // gives 12.
            cue.value = end != cue.text && value >= INT32_MIN && value <= INT32_MAX
                            ? static_cast<int32_t>(value)
                            : -1;
        }
    }
    return count;
}

namespace {

// The bytes of the asset "<name>.txt"; false when there is none.
bool ReadTextAsset(const char* name, std::string* bytes, char* path, size_t path_size) {
    if (!name) return false;
    char file[kAssetFileNameMax + 1];
    AssetFileName(name, ".txt", file);
    // The path found stays in the caller's buffer, where cutscene_read_cues uses it to name the
    // file in its reports.
    if (!cutscene_find_asset(file, path, path_size)) return false;
    FILE* in = OpenFileForReading(path, kCueFileLimitBytes);
    if (!in) return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes->append(chunk, got);
    std::fclose(in);
    return true;
}

} // namespace

int cutscene_read_cues(const char* name, CutsceneCue* cues, int max_cues) {
    std::string bytes;
    char path[4096];
    if (!ReadTextAsset(name, &bytes, path, sizeof path)) return 0;
    return cutscene_parse_cues(bytes.data(), bytes.size(), cues, max_cues, path);
}

double cutscene_parse_fov(const char* text, size_t size) {
    if (!text) return kCutsceneDefaultFov;
    size_t at = 0;
    while (at < size) {
        char line[128];
        size_t length = 0;
        while (at < size && text[at] != '\n') {
            const char c = text[at++];
            if (c == 0) break;
            if (c != '\r' && length < sizeof line - 1) line[length++] = c;
        }
        if (at < size && text[at] == '\n') ++at;
        line[length] = 0;
        double degrees = 0;
        // The line must begin with "fov", as letters in a format do not skip blanks before them.
        // "fov 62.5" gives 62.5; a line without a number is passed over and the search goes on.
        if (std::sscanf(line, "fov %lf", &degrees) == 1) return degrees;
    }
    return kCutsceneDefaultFov;
}

double cutscene_read_fov(const char* name) {
    std::string bytes;
    char path[4096];
    if (!ReadTextAsset(name, &bytes, path, sizeof path)) return kCutsceneDefaultFov;
    return cutscene_parse_fov(bytes.data(), bytes.size());
}

void hd_assets_remember_misses(int on) {
    remembering_misses = on != 0;
    missing_paths.clear();
}

// Two nulls bring back the real folders. With one given, the other counts as no folder.
void hd_assets_set_folders(const char* base, const char* developer) {
    folders_overridden = base || developer;
    base_override = base ? base : "";
    developer_override = developer ? developer : "";
    installed = -1;
}

void hd_assets_set_lookup_observer(void (*observer)(const char* file)) {
    lookup_observer = observer;
}

void hd_assets_reset_state() {
    // Going through the setters also clears the kept pack answer and the remembered paths.
    hd_assets_set_folders(nullptr, nullptr);
    hd_assets_remember_misses(0);
    lookup_observer = nullptr;
}
