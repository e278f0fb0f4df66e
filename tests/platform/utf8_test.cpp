#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint32_t> Decode(const std::string& text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const size_t before = i;
        codes.push_back(utf8_next(text, &i));
        if (i <= before) break; // a decoder that stops moving would loop for ever
    }
    return codes;
}

TEST(Utf8, DecodesWholeSequencesAndReplacesBrokenOnesByteByByte) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {"plain ASCII", "Ok", {'O', 'k'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC!", {0x20AC, '!'}},
        {"four bytes", "\xF0\x9F\x8E\xAE", {0x1F3AE}},
        {"a lone continuation byte", "\x80!", {0xFFFD, '!'}},
        {"a byte no sequence starts with", "\xFF!", {0xFFFD, '!'}},
        // The bad lead is replaced and the byte after it is read again on its own.
        {"a lead byte before a plain one", "\xC3!", {0xFFFD, '!'}},
        {"cut off at the end", "!\xE2\x82", {'!', 0xFFFD, 0xFFFD}},
        {"cut off after the lead", "\xF0", {0xFFFD}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.codes) << c.what;
}

} // namespace
