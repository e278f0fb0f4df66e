// sky.txt's lines: which are taken, and what a taken line sets.
#include "render/sky.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
    const char* what;
    // A std::string rather than a C string, because one case carries a NUL inside its text and
    // others are built by joining pieces.
    std::string text;
    int listed; // numbers the table lists
    int number; // one of them to look at (0: none)
    int bright;
    float a, b;
};

class SkyParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SkyParse, TakesOnlyWholeLinesForNumbersOneToFifteen) {
    const ParseCase& c = GetParam();
    // One slot more than there are backdrops, so a sky number is its own index; slot 0 belongs to
    // no number and must stay unlisted in each case.
    SkyLine table[SKY_BACKDROP_COUNT + 1];
    EXPECT_EQ(sky_parse(c.text.data(), c.text.size(), table), c.listed) << c.what;
    EXPECT_FALSE(table[0].listed);
    // Cases that expect no listed line carry number 0 and end here, with the count and slot 0
    // checked.
    if (c.number) {
        ASSERT_TRUE(table[c.number].listed) << c.what;
        EXPECT_EQ(table[c.number].bright, c.bright) << c.what;
        EXPECT_FLOAT_EQ(table[c.number].a, c.a) << c.what;
        EXPECT_FLOAT_EQ(table[c.number].b, c.b) << c.what;
    }
}

// The four fields fill the first 8 characters, so a cut after 255 keeps them and 247 of the x's:
// the line still counts as number 1.
const std::string kLong = "1 1 2 3 " + std::string(300, 'x') + "\n";

// Two cases depend on exact lengths. "# " and 253 x's make 255 characters, so "2 1 1 1" begins
// right at the 256th. The NUL case passes its length of 10, since a plain C string would end at
// the NUL; only three fields stand before it.
INSTANTIATE_TEST_SUITE_P(
    Lines, SkyParse,
    testing::Values(
        ParseCase{"a plain line", "3 0 1.5 2\n", 1, 3, 0, 1.5f, 2},
        ParseCase{"bright is any non-zero", "15 -7 1 1\n", 1, 15, 1, 1, 1},
        ParseCase{"number 16 and number 0 are ignored", "16 1 1 1\n0 1 1 1\n", 0, 0, 0, 0, 0},
        ParseCase{"three fields are ignored", "2 1 1.5\n", 0, 0, 0, 0, 0},
        ParseCase{"comments and blanks", "# 1 1 1 1\n\n   \n4 1 2 2\n", 1, 4, 1, 2, 2},
        ParseCase{"a later line replaces", "5 1 1 1\n5 0 3 4\n", 1, 5, 0, 3, 4},
        ParseCase{"tabs, CR and text after the fields", "6\t1\t0.5\t0.25 planet\r\n", 1, 6, 1, 0.5f,
                  0.25f},
        ParseCase{"last line without a newline", "7 0 1 2", 1, 7, 0, 1, 2},
        ParseCase{"factors that are no numbers", "8 0 nan 1\n9 0 1 inf\n", 0, 0, 0, 0, 0},
        ParseCase{"an overlong line keeps its first 255 characters", kLong, 1, 1, 1, 2, 3},
        // What lies past the 255th character is not read as a line of its own.
        ParseCase{"the rest of an overlong line is dropped",
                  "# " + std::string(253, 'x') + "2 1 1 1\n", 0, 0, 0, 0, 0},
        ParseCase{"a NUL ends the line's text", std::string("10 1 1\0 1\n", 10), 0, 0, 0, 0, 0},
        ParseCase{"a number too large for any integer", "99999999999999999999999 1 1 1\n11 1 1 1\n",
                  1, 11, 1, 1, 1}),
    [](const testing::TestParamInfo<ParseCase>& info) {
        // Test names may hold only letters, digits and underscores, so the index names the case
        // and `what` goes into the failure messages.
        return "case" + std::to_string(info.index);
    });

TEST(SkyParseTable, ListsEveryNumberOnceAndNothingFromEmptyText) {
    SkyLine table[SKY_BACKDROP_COUNT + 1];
    std::string text;
    for (int n = 15; n >= 1; --n)
        text += std::to_string(n) + " 0 1 1\n";
    // A repeat of number 3 leaves the count at 15, while its bright flag replaces the 0 set by the
    // loop.
    text += "3 1 2 2\n";
    EXPECT_EQ(sky_parse(text.data(), text.size(), table), 15);
    EXPECT_TRUE(table[3].bright);
    // The table is still full from the call above, so this also shows that a null text clears old
    // entries, even with a length of 10.
    EXPECT_EQ(sky_parse(nullptr, 10, table), 0);
    for (const SkyLine& line : table)
        EXPECT_FALSE(line.listed);
}

} // namespace
