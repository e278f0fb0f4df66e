// The text index of the voiced lines: the lines' normalised form, the index file's rows and the
// two lookup passes.
#include "audio/voice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsWordChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '\'';
}

// Appends a word when it fits whole; false once the text is full.
bool AddWord(std::string* out, const std::string& word) {
    const size_t needed = word.size() + (out->empty() ? 0 : 1);
    if (out->size() + needed > kVoiceTextMaxChars) return false;
    if (!out->empty()) out->push_back(' ');
    out->append(word);
    return true;
}

// The word's apostrophes at its ends go; what is left is cut into pieces of 95.
bool AddRawWord(std::string* out, const std::string& raw) {
    size_t first = 0, last = raw.size();
    while (first < last && raw[first] == '\'')
        ++first;
    while (last > first && raw[last - 1] == '\'')
        --last;
    for (size_t at = first; at < last; at += kVoiceWordMaxChars)
        if (!AddWord(out, raw.substr(at, std::min(kVoiceWordMaxChars, last - at)))) return false;
    return true;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t end = space == std::string::npos ? text.size() : space;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A field of a row, cut at the next tab (or the end).
std::string Field(const std::string& line, size_t* at, bool* had_tab) {
    const size_t tab = line.find('\t', *at);
    const size_t end = tab == std::string::npos ? line.size() : tab;
    std::string field = line.substr(*at, end - *at);
    *had_tab = tab != std::string::npos;
    *at = tab == std::string::npos ? line.size() : tab + 1;
    return field;
}

// The rank field as a number; false for a field that is not one whole (an empty field is no
// rank, -1, and no fault).
bool ParseRank(const std::string& field, int32_t* rank) {
    *rank = -1;
    if (field.empty()) return true;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == field.c_str() || *end != 0 || errno == ERANGE || value < INT32_MIN ||
        value > INT32_MAX)
        return false;
    *rank = int32_t(value);
    return true;
}

constexpr int kSkipsLoggedInFull = 8;
constexpr size_t kNameMaxChars = 255;

struct SkipLog {
    const char* origin;
    int skipped = 0;

    void Note(long line, const char* why) {
        if (++skipped <= kSkipsLoggedInFull)
            std::fprintf(stderr, "voice: %s line %ld %s; the row is skipped\n", origin, line, why);
    }
    // A row taken, though not as written.
    void Taken(long line, const std::string& why) {
        if (++skipped <= kSkipsLoggedInFull)
            std::fprintf(stderr, "voice: %s line %ld %s\n", origin, line, why.c_str());
    }
    ~SkipLog() {
        if (skipped > kSkipsLoggedInFull)
            std::fprintf(stderr, "voice: %s: %d more rows skipped or taken without a rank\n",
                         origin, skipped - kSkipsLoggedInFull);
    }
};

void AddRow(VoiceIndex* index, VoiceIndexRow row) {
    if (index->rows.size() == index->capacity) {
        index->capacity = index->capacity ? index->capacity * 2 : kVoiceIndexFirstCapacity;
        index->rows.reserve(index->capacity);
    }
    index->rows.push_back(std::move(row));
}

// The row preferred so far and a new match: the new one wins only by the player's rank.
int Prefer(const VoiceIndex& index, int chosen, int candidate, int player_rank) {
    if (chosen < 0) return candidate;
    if (index.rows[size_t(candidate)].rank == player_rank &&
        index.rows[size_t(chosen)].rank != player_rank)
        return candidate;
    return chosen;
}

bool ExactMatch(const VoiceIndexRow& row, const std::string& key) {
    if (row.text == key) return true;
    const std::string& prefix = row.prefix;
    return prefix.size() > 20 && key.compare(0, prefix.size(), prefix) == 0 &&
           (key.size() == prefix.size() || key[prefix.size()] == ' ');
}

} // namespace

std::string voice_normalise(const char* text) {
    std::string out, word;
    if (!text) return out;
    bool last_was_variable = false;
    bool full = false;
    auto end_word = [&] {
        if (word.empty()) return;
        if (!full && !AddRawWord(&out, word)) full = true;
        // A word of apostrophes alone adds nothing, and the variables before it stay one.
        if (word.find_first_not_of('\'') != std::string::npos) last_was_variable = false;
        word.clear();
    };
    for (const char* p = text; *p && !full; ++p) {
        const char c = *p;
        if (c == '$') {
            if (IsLetter(p[1])) {
                end_word();
                ++p;
                if (p[1] >= '0' && p[1] <= '9') ++p;
                if (!last_was_variable && !full) {
                    if (!AddWord(&out, "*")) full = true;
                    last_was_variable = true;
                }
            }
            // Any other "$" is dropped: the word goes on round it.
            continue;
        }
        if (IsWordChar(c)) {
            word.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            continue;
        }
        end_word();
    }
    end_word();
    return out;
}

int voice_index_parse(const char* bytes, size_t size, const char* origin, VoiceIndex* index) {
    if (!index || !bytes) return 0;
    SkipLog log{origin ? origin : "the text index"};
    int added = 0;
    long number = 0;
    size_t at = 0;
    while (at < size) {
        // One line, read as the file's reader does, 1023 characters a piece, the pieces joined.
        std::string line;
        while (at < size && bytes[at] != '\n') {
            const size_t end = std::min(size, at + kVoiceIndexPieceChars);
            const void* newline = std::memchr(bytes + at, '\n', end - at);
            const size_t stop = newline ? size_t(static_cast<const char*>(newline) - bytes) : end;
            line.append(bytes + at, stop - at);
            at = stop;
        }
        if (at < size) ++at; // the LF
        ++number;
        // CR and NUL bytes end nothing and belong to no field.
        std::string clean;
        clean.reserve(line.size());
        for (char c : line)
            if (c != '\r' && c != 0) clean.push_back(c);
        if (clean.empty()) continue;

        size_t field_at = 0;
        bool tab1 = false, tab2 = false, tab3 = false;
        VoiceIndexRow row;
        row.text = Field(clean, &field_at, &tab1);
        if (tab1) row.name = Field(clean, &field_at, &tab2);
        if (!tab2) {
            log.Note(number, "has fewer than two tabs (text, recording, rank)");
            continue;
        }
        const std::string rank = Field(clean, &field_at, &tab3);
        if (tab3) {
            bool more = false;
            row.prefix = Field(clean, &field_at, &more); // further fields are ignored
        }
        if (row.text.empty()) {
            log.Note(number, "has an empty text");
            continue;
        }
        if (row.name.empty()) {
            log.Note(number, "names no recording");
            continue;
        }
        if (row.text.size() > kVoiceTextMaxChars || row.prefix.size() > kVoiceTextMaxChars) {
            log.Note(number, "has a text or prefix over 509 characters");
            continue;
        }
        if (row.name.size() > kNameMaxChars) {
            log.Note(number, "has a recording name over 255 characters");
            continue;
        }
        if (!ParseRank(rank, &row.rank))
            log.Taken(number, "has the rank \"" + rank.substr(0, 40) +
                                  "\", which is no whole number; the row is taken without a rank");
        AddRow(index, std::move(row));
        ++added;
    }
    return added;
}

bool voice_wildcard_match(const std::string& pattern, const std::string& key) {
    const std::vector<std::string> p = Words(pattern), k = Words(key);
    // can[i][j]: pattern words from i match key words from j to the end. A table, so that a
    // pattern of many stars costs words squared, not three to the power of its stars.
    const size_t rows = p.size() + 1, cols = k.size() + 1;
    std::vector<char> can(rows * cols, 0);
    can[p.size() * cols + k.size()] = 1;
    for (size_t i = p.size(); i-- > 0;)
        for (size_t j = k.size() + 1; j-- > 0;) {
            char ok = 0;
            if (p[i] == "*") {
                for (size_t n = 1; n <= 3 && j + n <= k.size() && !ok; ++n)
                    ok = can[(i + 1) * cols + j + n];
            } else if (j < k.size() && p[i] == k[j]) {
                ok = can[(i + 1) * cols + j + 1];
            }
            can[i * cols + j] = ok;
        }
    return can[0] != 0;
}

int voice_index_find(const VoiceIndex& index, const std::string& key, int player_rank) {
    if (key.empty()) return -1;
    int chosen = -1;
    for (size_t i = 0; i < index.rows.size(); ++i)
        if (ExactMatch(index.rows[i], key)) chosen = Prefer(index, chosen, int(i), player_rank);
    if (chosen >= 0) return chosen;
    for (size_t i = 0; i < index.rows.size(); ++i) {
        const VoiceIndexRow& row = index.rows[i];
        if (row.text.find('*') != std::string::npos && voice_wildcard_match(row.text, key))
            chosen = Prefer(index, chosen, int(i), player_rank);
    }
    return chosen;
}
