#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The first entry of `folder` whose name equals `name` ignoring case, in name order.
static bool FindFolded(const std::string& folder, const std::string& name, std::string& found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        if (!any || found.compare(entry->d_name) > 0) found = entry->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

std::string ResolveDataPath(const char* path) {
    if (!path) return std::string();
    std::string in(path);
    std::replace(in.begin(), in.end(), '\\', '/');

    std::string out;
    size_t pos = 0;
    if (!in.empty() && in[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool resolving = true;
    while (pos <= in.size()) {
        size_t end = in.find('/', pos);
        if (end == std::string::npos) end = in.size();
        std::string part = in.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;

        std::string folder = out.empty() ? std::string(".") : out;
        std::string candidate = (out.empty() || out.back() == '/') ? out + part : out + "/" + part;
        if (resolving && part != "." && part != ".." && !Exists(candidate)) {
            std::string found;
            if (FindFolded(folder, part, found)) {
                candidate = (out.empty() || out.back() == '/') ? out + found : out + "/" + found;
            } else {
                resolving = false; // the rest does not exist yet: keep it as given
            }
        }
        out = candidate;
    }
    return out;
}

int DataPathExists(const char* path) {
    return path && Exists(ResolveDataPath(path)) ? 1 : 0;
}

FILE* OpenDataFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    return std::fopen(ResolveDataPath(path).c_str(), mode);
}
