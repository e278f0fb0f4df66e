/*
 * Turns a line-based scene script into two byte blocks, 13-byte records and a pool of NUL-ended
 * strings, and turns such blocks back into text. Assembly takes two passes: ParseLine reads each
 * line through a Lexer into a PendingRecord and notes its label, then EncodeTests and StringPool
 * settle labels and string offsets, so a branch can name a record further down. Disassembly walks
 * the records and writes the same notation, falling back to raw bytes and offsets where no name or
 * string fits. Both directions share the name tables and the field defaults, which must stay in
 * step.
 */
#include "tools/writers/scene_assembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

// A row's position is the opcode stored in a branch string, so rows can't be reordered. The number
// leaves out the last argument: goto has 0 and is written goto(x), score-below has 1 and is
// written score-below(50,x). The bound 38 or 39 is repeated in OpOfName, ParseTest and
// DecodeTests.
const SceneBranchOp kSceneBranchOps[39] = {
    {"", 0},
    {"goto", 0},
    {"score-below", 1},
    {"score-at-least", 1},
    {"dead", 1},
    {"alive", 1},
    {"no-kills", 0},
    {"kills", 0},
    {"wing-no-kills", 0},
    {"wing-kills", 0},
    {"no-office", 0},
    {"nav-not-done", 1},
    {"nav-done", 1},
    {"medal-valor", 0},
    {"medal-star", 0},
    {"medal-comet", 0},
    {"not-promoted", 0},
    {"not-ejected", 0},
    {"ejected-first", 0},
    {"ship-kept", 0},
    {"type-not-0", 0},
    {"type-not-2", 0},
    {"type-not-3", 0},
    {"type-not-1", 0},
    {"ship-down", 0},
    {"ship-not-down", 0},
    {"ejected-again", 0},
    {"nav-identified", 1},
    {"nav-unidentified", 1},
    {"died-earlier", 1},
    {"died-now", 1},
    {"ace-not-killed", 1},
    {"ace-killed", 1},
    {"ace-never-killed", 1},
    {"ace-killed-before", 1},
    {"full-score", 0},
    {"part-score", 0},
    {"no-nav-done", 0},
    {"any-nav-done", 0},
};

namespace {

// One command byte, two signed bytes (colour, setting), then five 16-bit fields: ticks and the
// offsets of branch, text, mouth and eyes.
constexpr int kRecordBytes = 13;
// Both this value and kKeep also have the 0x40 and 0x80 bits set, so they must be tested before a
// command byte is split into number and overlay bit.
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kKeep = 0xFF;
// Added to a command 0..63, whose number stays in the low six bits: face0 with overlay is 20 + 64
// = 84.
constexpr uint8_t kOverlay = 0x40;

struct CommandName {
    const char* name;
    int command;
};
// The numbers have gaps (18, 19, 31..49, 60..63), which a script reaches with "cmd N". A name must
// not be end, keep, byte or cmd, since ParseLine tests those words first.
const CommandName kCommandNames[] = {
    {"room", 0},      {"room-rest", 1}, {"screen", 2},    {"pan", 3},       {"navmap", 4},
    {"rise", 5},      {"commander", 6}, {"pin", 7},       {"ceremony", 8},  {"still", 9},
    {"wingman", 10},  {"hangar", 11},   {"stars12", 12},  {"stars13", 13},  {"stars14", 14},
    {"stars15", 15},  {"box", 16},      {"deck", 17},     {"face0", 20},    {"face1", 21},
    {"face2", 22},    {"face3", 23},    {"face4", 24},    {"face5", 25},    {"face6", 26},
    {"face7", 27},    {"face8", 28},    {"face9", 29},    {"face10", 30},   {"speaker0", 50},
    {"speaker1", 51}, {"speaker2", 52}, {"speaker3", 53}, {"speaker4", 54}, {"speaker5", 55},
    {"speaker6", 56}, {"speaker7", 57}, {"speaker8", 58}, {"speaker9", 59},
};

// Null for a number in one of the gaps; the disassembler then writes "cmd N".
const char* NameOfCommand(int command) {
    for (const CommandName& c : kCommandNames)
        if (c.command == command) return c.name;
    return nullptr;
}

// A branch argument before its labels are known.
struct Argument {
    long number = 0;
    std::string label; // set: the record of this label
};
struct BranchTest {
    int op;
    std::vector<Argument> arguments;
};

// One script line as parsed, before string offsets and label indexes are known.
struct PendingRecord {
    // Kept for the second pass, where a missing label or an overfull string block is reported
    // against this line.
    int line;
    uint8_t command = 0;
    // This default and the -2 of setting are stored as 0xFF and 0xFE when the line gives no value.
    // The disassembler leaves out exactly these values, so changing one here means changing it
    // there.
    int colour = -1;
    int setting = -2;
    long ticks = 0;
    std::vector<BranchTest> tests;
    std::optional<std::string> text, mouth, eyes;
    // Raw offsets that stand in for a string; when one is given, the string of the same field is
    // not pooled.
    std::optional<long> branch_at, text_at, mouth_at, eyes_at;
};

// Reads one line from left to right. It holds a reference to the line, which must outlive it.
class Lexer {
  public:
    explicit Lexer(const std::string& line) : s_(line) {}
    // A '#' outside quotes jumps to the end of the line, so comments look like the end of input to
    // the callers. The '\r' is skipped for lines that end in CR LF.
    void Skip() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r'))
            ++at_;
        if (at_ < s_.size() && s_[at_] == '#') at_ = s_.size();
    }
    bool Done() {
        Skip();
        return at_ >= s_.size();
    }
    char Peek() {
        Skip();
        return at_ < s_.size() ? s_[at_] : 0;
    }
    // A word: letters, digits, '-', '+', '@', '_'.
    std::string Word() {
        Skip();
        size_t start = at_;
        while (at_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[at_])) || std::strchr("-+@_", s_[at_])))
            ++at_;
        return s_.substr(start, at_ - start);
    }
    // Looks ahead by reading a word and putting the position back, so that an "if" can tell
    // another test from the next field.
    std::string PeekWord() {
        size_t at = at_;
        std::string word = Word();
        at_ = at;
        return word;
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++at_;
        return true;
    }
    // Base 0 lets strtol take 0x10 as 16 and 010 as 8. The whole word must be a number, and *out
    // is untouched on failure, though the word has been consumed.
    bool Number(long* out) {
        std::string word = Word();
        if (word.empty()) return false;
        char* end = nullptr;
        long v = std::strtol(word.c_str(), &end, 0);
        if (*end) return false;
        *out = v;
        return true;
    }
    // Walks the characters directly and not through Skip, so spaces and '#' inside the quotes are
    // kept. Quote writes the escapes read here.
    bool Quoted(std::string* out, std::string* why) {
        if (!Take('"')) {
            *why = "a quoted string is expected";
            return false;
        }
        out->clear();
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (at_ >= s_.size()) break;
            char e = s_[at_++];
            if (e == 'n') {
                out->push_back('\n');
            } else if (e == 'x' && at_ + 2 <= s_.size()) {
                // Exactly two characters are taken, so \x41B gives 'A' followed by 'B'.
                out->push_back(char(std::strtol(s_.substr(at_, 2).c_str(), nullptr, 16)));
                at_ += 2;
            } else {
                out->push_back(e);
            }
        }
        // Reached without a closing quote, also when a backslash was the last character of the
        // line.
        if (at_ >= s_.size()) {
            *why = "the string is not closed";
            return false;
        }
        ++at_;
        // The pool ends its strings with NUL, so one inside, such as from \x00, would cut the
        // string short when read back.
        if (out->find('\0') != std::string::npos) {
            *why = "a string holds a NUL";
            return false;
        }
        return true;
    }

  private:
    const std::string& s_;
    size_t at_ = 0;
};

int OpOfName(const std::string& name) {
    // Starts at 1 so that an empty word doesn't match the nameless row 0.
    for (int op = 1; op < 39; ++op)
        if (name == kSceneBranchOps[op].name) return op;
    return -1;
}

// Reads name(arg,...) or "op N(arg,...)". A label is only noted here, because its record may come
// later; EncodeTests looks it up.
bool ParseTest(Lexer& lex, BranchTest* test, std::string* why) {
    std::string name = lex.Word();
    if (name == "op") {
        long op = 0;
        if (!lex.Number(&op) || op < 1 || op > 38) {
            *why = "op takes an opcode 1..38";
            return false;
        }
        test->op = int(op);
    } else {
        test->op = OpOfName(name);
        if (test->op < 0) {
            *why = "unknown branch test '" + name + "'";
            return false;
        }
    }
    if (!lex.Take('(')) {
        *why = "'(' expected after " + name;
        return false;
    }
    while (!lex.Take(')')) {
        Argument arg;
        if (lex.Peek() == '@') {
            // Word counts '@' as a letter, so the label comes with it and the first character is
            // dropped.
            arg.label = lex.Word().substr(1);
            if (arg.label.empty()) {
                *why = "a label is expected after '@'";
                return false;
            }
        } else if (!lex.Number(&arg.number)) {
            *why = "a number or @label is expected in " + name + "()";
            return false;
        }
        test->arguments.push_back(arg);
        // The ')' is only peeked at, since the loop condition takes it.
        if (!lex.Take(',') && lex.Peek() != ')') {
            *why = "',' or ')' expected in " + name + "()";
            return false;
        }
    }
    // The "op" form skips this check and can carry any number of arguments; a named test needs the
    // table's count plus one.
    if (name != "op" && int(test->arguments.size()) != kSceneBranchOps[test->op].arguments + 1) {
        *why = name + " takes " + std::to_string(kSceneBranchOps[test->op].arguments + 1) +
               " arguments";
        return false;
    }
    return true;
}

// Parses one line into rec; index is the place the record will take, which is what its label
// stands for. Blank and comment lines set *empty and leave rec alone.
bool ParseLine(const std::string& line, int number, PendingRecord* rec,
               std::map<std::string, int>* labels, int index, bool* empty, std::string* why) {
    Lexer lex(line);
    *empty = lex.Done();
    if (*empty) return true;
    rec->line = number;
    std::string word = lex.Word();
    if (lex.Take(':')) {
        if (word.empty() || labels->count(word)) {
            *why = "label '" + word + "' is empty or given twice";
            return false;
        }
        (*labels)[word] = index;
        // A command must follow on the same line: a label standing alone leaves an empty word here
        // and fails as an unknown command.
        word = lex.Word();
    }
    if (word == "end") {
        rec->command = kEnd;
    } else if (word == "keep") {
        rec->command = kKeep;
    } else if (word == "byte") {
        // Any command byte, including those with 0x80 set that no other form but end and keep can
        // express.
        long c = 0;
        if (!lex.Number(&c) || c < 0 || c > 255) {
            *why = "byte takes a command byte 0..255";
            return false;
        }
        rec->command = uint8_t(c);
    } else if (word == "cmd") {
        long c = 0;
        if (!lex.Number(&c) || c < 0 || c > 63) {
            *why = "cmd takes a command 0..63";
            return false;
        }
        rec->command = uint8_t(c);
    } else {
        bool found = false;
        for (const CommandName& c : kCommandNames)
            if (word == c.name) {
                rec->command = uint8_t(c.command);
                found = true;
            }
        if (!found) {
            *why = "unknown command '" + word + "'";
            return false;
        }
    }
    // Fields may come in any order. A repeated field replaces the earlier one, while a further
    // "if" adds its tests to the list. A character that starts no word gives an empty key and ends
    // in the error branch, so the loop can't stall.
    while (!lex.Done()) {
        if (lex.Peek() == '"') {
            std::string text;
            if (!lex.Quoted(&text, why)) return false;
            rec->text = text;
            continue;
        }
        std::string key = lex.Word();
        long v = 0;
        if (key == "+overlay") {
            // Turns down end, keep and raw bytes from 64 up, and also a second +overlay, as the
            // first has already raised the command past 63.
            if (rec->command >= 64) {
                *why = "+overlay needs a command";
                return false;
            }
            rec->command |= kOverlay;
        } else if (key == "colour" || key == "setting" || key == "ticks") {
            if (!lex.Number(&v)) {
                *why = key + " takes a number";
                return false;
            }
            // Ticks fill an unsigned 16-bit field, the other two a signed byte each.
            bool ok = key == "ticks" ? v >= 0 && v <= 0xFFFF : v >= -128 && v <= 127;
            if (!ok) {
                *why = key + " " + std::to_string(v) + " is out of range";
                return false;
            }
            if (key == "colour") rec->colour = int(v);
            if (key == "setting") rec->setting = int(v);
            if (key == "ticks") rec->ticks = v;
        } else if (key == "if") {
            // One "if" takes tests for as long as the next word names one: in "if dead(1,@a)
            // goto(@b) ticks 5" it takes two and leaves ticks to the outer loop. A test therefore
            // must not share its name with a field.
            do {
                BranchTest test;
                if (!ParseTest(lex, &test, why)) return false;
                rec->tests.push_back(test);
            } while (!lex.Done() && lex.Peek() != '"' &&
                     (lex.PeekWord() == "op" || OpOfName(lex.PeekWord()) > 0));
        } else if (key == "mouth" || key == "eyes") {
            std::string cues;
            if (!lex.Quoted(&cues, why)) return false;
            (key == "mouth" ? rec->mouth : rec->eyes) = cues;
        } else if (key == "branch-at" || key == "text-at" || key == "mouth-at" ||
                   key == "eyes-at") {
            if (!lex.Number(&v) || v < -32768 || v > 32767) {
                *why = key + " takes an offset -32768..32767";
                return false;
            }
            (key == "branch-at"  ? rec->branch_at
             : key == "text-at"  ? rec->text_at
             : key == "mouth-at" ? rec->mouth_at
                                 : rec->eyes_at) = v;
        } else {
            *why = "unexpected '" + key + "'";
            return false;
        }
    }
    return true;
}

class StringPool {
  public:
    // The leading NUL makes offset 0 the empty string, which doubles as "none" in a record. The
    // pool writes into the caller's block, which must stay in place while strings are added.
    explicit StringPool(Bytes* block) : block_(block) { block_->push_back(0); }
    uint16_t Add(const std::string& s) {
        if (s.empty()) return 0;
        // Equal strings share one copy, whichever field they come from.
        auto found = offsets_.find(s);
        if (found != offsets_.end()) return found->second;
        // The cast could wrap only in a block past 65535 bytes, and scene_assemble fails any block
        // past 32767 before writing that record.
        uint16_t offset = uint16_t(block_->size());
        block_->insert(block_->end(), s.begin(), s.end());
        block_->push_back(0);
        offsets_[s] = offset;
        return offset;
    }
    size_t size() const { return block_->size(); }

  private:
    Bytes* block_;
    std::map<std::string, uint16_t> offsets_;
};

// Packs tests as an opcode byte followed by decimal arguments, with ',' between them and ')' after
// the last. With label b on record 7, score-below(50,@b) becomes byte 2 and "50,7)". No tests give
// an empty string, so a caller must look at *why to tell that from a failure.
std::string EncodeTests(const std::vector<BranchTest>& tests,
                        const std::map<std::string, int>& labels, std::string* why) {
    std::string out;
    for (const BranchTest& test : tests) {
        out.push_back(char(test.op));
        for (size_t k = 0; k < test.arguments.size(); ++k) {
            const Argument& a = test.arguments[k];
            long value = a.number;
            if (!a.label.empty()) {
                auto found = labels.find(a.label);
                if (found == labels.end()) {
                    *why = "no label '" + a.label + "'";
                    return {};
                }
                value = found->second;
            }
            std::string digits = std::to_string(value);
            // The limit counts characters, so a minus sign uses one of the seven.
            if (digits.size() > 7) {
                *why = "argument " + digits + " has more than 7 characters";
                return {};
            }
            out += digits;
            out.push_back(k + 1 == test.arguments.size() ? ')' : ',');
        }
    }
    return out;
}

std::string Quote(const std::string& s) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up don't turn negative and print as more than two hex
    // digits.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(char(c));
        }
    }
    return out + "\"";
}

int16_t Le16(const uint8_t* p) {
    // Low byte first, then read as signed: FF FF gives -1.
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

// The string at `offset`, when the block holds it with its NUL.
std::optional<std::string> StringAt(const Bytes& strings, long offset) {
    if (offset < 0 || size_t(offset) >= strings.size()) return std::nullopt;
    // Finding the NUL first keeps the string constructor below from reading past the block.
    const void* end = std::memchr(strings.data() + offset, 0, strings.size() - size_t(offset));
    if (!end) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(strings.data() + offset));
}

// The text form of a branch test, when it is in the form the assembler writes.
std::optional<std::string> DecodeTests(const std::string& bytes) {
    std::string out;
    size_t at = 0;
    std::vector<BranchTest> tests;
    while (at < bytes.size()) {
        int op = static_cast<unsigned char>(bytes[at++]);
        if (op < 1 || op > 38) return std::nullopt;
        BranchTest test{op, {}};
        // Runs once more than the table's count, for the last argument.
        for (int k = 0; k <= kSceneBranchOps[op].arguments; ++k) {
            size_t stop = bytes.find_first_of(",)", at);
            if (stop == std::string::npos || stop == at) return std::nullopt;
            std::string digits = bytes.substr(at, stop - at);
            char* end = nullptr;
            long v = std::strtol(digits.c_str(), &end, 10);
            // Accepts only digits that would be written the same way again; "07" or "+7" is
            // refused, and the disassembler shows the raw offset instead.
            if (*end || std::to_string(v) != digits) return std::nullopt;
            bool last = k == kSceneBranchOps[op].arguments;
            if (bytes[stop] != (last ? ')' : ',')) return std::nullopt;
            test.arguments.push_back({v, {}});
            at = stop + 1;
        }
        tests.push_back(test);
    }
    // An empty string at a non-zero offset is no test list either.
    if (tests.empty()) return std::nullopt;
    for (const BranchTest& test : tests) {
        out += " ";
        out += kSceneBranchOps[test.op].name;
        out += "(";
        for (size_t k = 0; k < test.arguments.size(); ++k)
            out += (k ? "," : "") + std::to_string(test.arguments[k].number);
        out += ")";
    }
    return out;
}

} // namespace

// Fills *out only on success; on failure it stays as it was, and error, which may be null, gets
// the line number and the reason. Text without commands succeeds with no records and a string
// block of one NUL.
bool scene_assemble(const std::string& text, SceneScriptBytes* out, std::string* error) {
    std::vector<PendingRecord> records;
    std::map<std::string, int> labels;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        PendingRecord rec;
        bool empty = false;
        std::string why;
        // Passing the count of records so far makes a label a record index and not a line number,
        // since blank lines add no record.
        if (!ParseLine(line, number, &rec, &labels, int(records.size()), &empty, &why)) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if (!empty) records.push_back(rec);
    }
    SceneScriptBytes script;
    StringPool pool(&script.strings);
    for (const PendingRecord& rec : records) {
        std::string why;
        std::string tests = EncodeTests(rec.tests, labels, &why);
        if (!why.empty()) {
            if (error) *error = "line " + std::to_string(rec.line) + ": " + why;
            return false;
        }
        // A raw offset wins over a string, and a field with neither gets 0. An explicit "" gives 0
        // too.
        auto offset = [&](const std::optional<long>& raw, const std::optional<std::string>& s) {
            return raw ? uint16_t(int16_t(*raw)) : s ? pool.Add(*s) : uint16_t(0);
        };
        uint16_t branch = rec.branch_at ? uint16_t(int16_t(*rec.branch_at)) : pool.Add(tests);
        uint16_t line_at = offset(rec.text_at, rec.text);
        uint16_t mouth = offset(rec.mouth_at, rec.mouth);
        uint16_t eyes = offset(rec.eyes_at, rec.eyes);
        // StringAt refuses negative offsets and Le16 reads them as signed, so offsets have to stay
        // within 32767.
        if (pool.size() > 0x7FFF) {
            if (error)
                *error = "line " + std::to_string(rec.line) + ": the strings pass 32767 bytes";
            return false;
        }
        Bytes& r = script.records;
        put_u8(r, rec.command);
        put_u8(r, uint8_t(int8_t(rec.colour)));
        put_u8(r, uint8_t(int8_t(rec.setting)));
        put_le16(r, uint16_t(rec.ticks));
        put_le16(r, branch);
        put_le16(r, line_at);
        put_le16(r, mouth);
        put_le16(r, eyes);
    }
    *out = std::move(script);
    return true;
}

// Branch targets come out as plain record numbers, as label names aren't stored. Bytes after the
// last whole record are ignored.
std::string scene_disassemble(const SceneScriptBytes& script) {
    std::string out;
    const size_t count = script.records.size() / kRecordBytes;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = script.records.data() + i * kRecordBytes;
        const uint8_t command = r[0];
        // A bare end, with the default colour and setting and ten zero bytes. Handling it first
        // keeps it a plain "end" even when the string block is empty or doesn't begin with a NUL,
        // where the code below would add text fields.
        if (command == kEnd && r[1] == 0xFF && r[2] == 0xFE &&
            !std::memcmp(r + 3, "\0\0\0\0\0\0\0\0\0\0", 10)) {
            out += "end\n";
            continue;
        }
        if (command == kEnd) {
            out += "end";
        } else if (command == kKeep) {
            out += "keep";
        } else {
            // 84 gives 20 and prints "face0 +overlay". 148 has 0x80 set and prints "byte 148"
            // without the overlay word, which ParseLine would refuse there.
            const int c = command & 0x3F;
            const char* name = NameOfCommand(c);
            if (command & 0x80)
                out += "byte " + std::to_string(command);
            else
                out += name ? std::string(name) : "cmd " + std::to_string(c);
            if ((command & kOverlay) && !(command & 0x80)) out += " +overlay";
        }
        const int colour = int8_t(r[1]), setting = int8_t(r[2]);
        const int ticks = r[3] | (r[4] << 8);
        if (colour != -1) out += " colour " + std::to_string(colour);
        if (setting != -2) out += " setting " + std::to_string(setting);
        if (ticks) out += " ticks " + std::to_string(ticks);
        const int16_t branch = Le16(r + 5);
        if (branch) {
            std::optional<std::string> bytes = StringAt(script.strings, branch);
            std::optional<std::string> tests = bytes ? DecodeTests(*bytes) : std::nullopt;
            out += tests ? " if" + *tests : " branch-at " + std::to_string(branch);
        }
        const char* keys[] = {"", "mouth ", "eyes "};
        const char* raw[] = {"text-at ", "mouth-at ", "eyes-at "};
        for (int k = 0; k < 3; ++k) {
            // Text, mouth and eyes lie at bytes 7, 9 and 11.
            const int16_t offset = Le16(r + 7 + 2 * k);
            std::optional<std::string> s = StringAt(script.strings, offset);
            // An offset outside the block, or with no NUL after it, is kept as a number. An empty
            // mouth or eyes string is left out, but an empty text at a non-zero offset is written
            // as "".
            if (!s) {
                out += std::string(" ") + raw[k] + std::to_string(offset);
            } else if (!s->empty() || (k == 0 && offset)) {
                out += std::string(" ") + keys[k] + Quote(*s);
            }
        }
        out += "\n";
    }
    return out;
}

// Joins the blocks behind two 32-bit offsets counted from the start of the entry. With two records
// (26 bytes) the header holds 8 and 34.
Bytes scene_module_entry(const SceneScriptBytes& script) {
    Bytes out;
    put_le32(out, 8);
    put_le32(out, uint32_t(8 + script.records.size()));
    out.insert(out.end(), script.records.begin(), script.records.end());
    out.insert(out.end(), script.strings.begin(), script.strings.end());
    return out;
}
