/*
 * Reads single values out of the lobby's JSON by text search and reduces names, missions and join
 * codes to the characters the messages allow. The value readers start from coopnet_json_find and
 * check the first character after the colon for the type they expect. No state is kept between
 * calls.
 */
#include "coop/coopnet_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The key with its quotes and colon must fit in 63 characters, so keys over 60 find nothing.
// Nesting is ignored, and a space before the colon prevents a match.
const char* coopnet_json_find(const char* text, const char* key) {
    if (!text || !key) return nullptr;
    char pattern[64];
    const int n = std::snprintf(pattern, sizeof pattern, "\"%s\":", key);
    if (n <= 0 || size_t(n) >= sizeof pattern) return nullptr;
    const char* at = std::strstr(text, pattern);
    return at ? at + n : nullptr;
}

int coopnet_json_string(const char* text, const char* key, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = 0;
    const char* p = coopnet_json_find(text, key);
    if (!p || *p != '"') return 0;
    ++p;
    size_t n = 0;
    while (*p && *p != '"') {
        // Stepping over the backslash keeps an escaped quote from ending the value; \n yields the
        // letter n.
        if (*p == '\\' && p[1]) ++p;
        // A value too long is cut, yet still counts as found.
        if (n + 1 < capacity) out[n++] = *p;
        ++p;
    }
    out[n] = 0;
    return 1;
}

int coopnet_json_int(const char* text, const char* key, int fallback) {
    const char* p = coopnet_json_find(text, key);
    if (!p || (*p != '-' && (*p < '0' || *p > '9'))) return fallback;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // The range is checked before narrowing to int: 2147483648 gives the fallback, as does a lone
    // minus sign.
    if (end == p || value < -2147483647L || value > 2147483647L) return fallback;
    return int(value);
}

int coopnet_json_object(const char* text, const char* key, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = 0;
    const char* p = coopnet_json_find(text, key);
    if (!p || *p != '{') return 0;
    size_t n = 0;
    int depth = 0;
    bool in_string = false;
    for (; *p && n + 1 < capacity; ++p) {
        out[n++] = *p;
        if (in_string) {
            // An escaped pair is copied together, so its quote cannot end the string and expose
            // braces to the count.
            if (*p == '\\' && p[1] && n + 1 < capacity)
                out[n++] = *++p;
            else if (*p == '"')
                in_string = false;
        } else if (*p == '"') {
            in_string = true;
        } else if (*p == '{') {
            ++depth;
        } else if (*p == '}' && --depth == 0) {
            out[n] = 0;
            return 1;
        }
    }
    out[n] = 0;
    return 0;
}

int coopnet_parse_hex_key(const char* hex, uint8_t out[32]) {
    if (std::strlen(hex) != 64) return 0;
    uint8_t key[32];
    for (int i = 0; i < 64; ++i) {
        const char c = hex[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return 0;
        // The even digit sets the high half and the odd one fills the low: "a7" gives 0xa0, then
        // 0xa7.
        key[i / 2] = uint8_t((i & 1) ? (key[i / 2] | v) : (v << 4));
    }
    // Copied only after all 64 digits passed, so a bad key leaves out untouched.
    std::memcpy(out, key, 32);
    return 1;
}

int coopnet_json_key(const char* text, const char* key, uint8_t out[32]) {
    // Has room for more than 64 digits, so an overlong key is refused for its length and not cut
    // to a valid one.
    char hex[80];
    return coopnet_json_string(text, key, hex, sizeof hex) && coopnet_parse_hex_key(hex, out);
}

void coopnet_printable(char* text) {
    char* to = text;
    for (const char* p = text; *p; ++p)
        if (*p >= 32 && *p <= 126) *to++ = *p;
    *to = 0;
}

void coopnet_clean_name(const char* name, char out[24]) {
    size_t n = 0;
    for (const char* p = name; p && *p && n < 23; ++p) {
        const char c = *p;
        if (c < 32 || c > 126 || std::strchr("\"\\{}[]", c)) continue;
        out[n++] = c;
    }
    out[n] = 0;
    if (n == 0) std::snprintf(out, 24, "Pilot");
}

void coopnet_clean_mission(const char* mission, char out[64]) {
    size_t n = 0;
    for (const char* p = mission; p && *p && n < 63; ++p)
        if (*p >= 32 && *p <= 126 && *p != '"' && *p != '\\') out[n++] = *p;
    out[n] = 0;
}

// Digits and signs are skipped without using up a place: "ab-3cd" becomes "ABCD".
void coopnet_clean_code(const char* code, char out[9]) {
    size_t n = 0;
    for (const char* p = code; p && *p && n < 8; ++p) {
        if (*p >= 'a' && *p <= 'z')
            out[n++] = char(*p - 'a' + 'A');
        else if (*p >= 'A' && *p <= 'Z')
            out[n++] = *p;
    }
    out[n] = 0;
    if (n == 0) std::snprintf(out, 9, "any");
}
