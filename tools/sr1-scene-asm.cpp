// sr1-scene-asm: the scene-script assembler on the command line.
//   sr1-scene-asm asm SCRIPT.scene ENTRY   writes the script as a module scene entry
//   sr1-scene-asm dis ENTRY                prints a module scene entry's script as text
#include "tools/writers/scene_assembler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps every byte as stored, which the offsets in an entry depend on. False means the
// file did not open; an empty file gives true and an empty string.
bool ReadAll(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Puts four bytes together, lowest first: 10 01 00 00 in hex gives 0x110, or 272. The casts
// through uint8_t stop a byte of 0x80 or more from sign-extending over the higher bits. There is
// no bounds check, so the caller makes sure that at + 4 is within the string.
uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

int Usage() {
    std::fputs("usage: sr1-scene-asm asm SCRIPT.scene ENTRY | sr1-scene-asm dis ENTRY\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "asm") == 0) {
        std::string text, error;
        if (!ReadAll(argv[2], &text)) {
            std::fprintf(stderr, "sr1-scene-asm: cannot read %s\n", argv[2]);
            return 1;
        }
        SceneScriptBytes script;
        if (!scene_assemble(text, &script, &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!WriteBytesToFile(argv[3], scene_module_entry(script))) {
            std::fprintf(stderr, "sr1-scene-asm: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "dis") == 0) {
        std::string entry;
        if (!ReadAll(argv[2], &entry)) {
            std::fprintf(stderr, "sr1-scene-asm: cannot read %s\n", argv[2]);
            return 1;
        }
        // This has to come before the Le32 calls, which read bytes 0 to 7.
        if (entry.size() < 8) {
            std::fprintf(stderr, "%s: %zu bytes, too few for its two offsets\n", argv[2],
                         entry.size());
            return 1;
        }
        const uint32_t records = Le32(entry, 0), strings = Le32(entry, 4);
        // Keeps both ranges below inside the entry and in forward order. Equal offsets pass and
        // leave the records empty.
        if (records > entry.size() || strings > entry.size() || records > strings) {
            std::fprintf(stderr, "%s: offsets %u and %u do not fit its %zu bytes\n", argv[2],
                         records, strings, entry.size());
            return 1;
        }
        SceneScriptBytes script;
        // In a 20-byte entry with offsets 8 and 16, the records are bytes 8 to 15 and the strings
        // bytes 16 to 19.
        script.records.assign(entry.begin() + records, entry.begin() + strings);
        script.strings.assign(entry.begin() + strings, entry.end());
        std::fputs(scene_disassemble(script).c_str(), stdout);
        return 0;
    }
    return Usage();
}
