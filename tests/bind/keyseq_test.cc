// The key-sequence escape notation both ways: translation into raw bytes,
// the printable forms of keys and macros, and the round trip between them.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bind/bind.h"
#include "core/chars.h"

namespace {

// Translates text and returns the raw bytes, checking the length reported
// against the bytes before the NUL written after them.
std::string translate(const std::string &text)
{
    std::vector<char> out(text.size() * 2 + 1, '#');
    int length = -1;
    EXPECT_EQ(qr_translate_keyseq(text.c_str(), out.data(), &length), 0);
    EXPECT_GE(length, 0);
    EXPECT_LE(static_cast<size_t>(length), text.size()) << "translation longer than its text";
    EXPECT_EQ(out[length], '\0') << "no NUL after the translation";
    return std::string(out.data(), static_cast<size_t>(length));
}

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

std::string owned(char *text)
{
    std::string s = text;
    free(text);
    return s;
}

TEST(TranslateKeyseq, EscapeTable)
{
    struct Case {
        const char *text;
        std::string expected;
    } cases[] = {
        {"abc", "abc"},
        {"\\C-x\\C-r", bytes({24, 18})},
        {"\\e[A", bytes({27, 91, 65})},
        {"\\M-a", bytes({27, 97})},
        {"\\M-\\C-a", bytes({27, 1})},
        {"\\C-\\M-h", bytes({27, 8})},
        {"\\C-?", bytes({127})},
        {"\\C-A", bytes({1})},
        {"\\C-@", bytes({0})},
        {"\\x41", "A"},
        {"\\X41", "X41"},
        {"\\x4a\\x4A", "JJ"},
        {"\\x", "x"},
        {"\\xg", "xg"},
        {"\\x4142", bytes({0x14, '2'})},  // three hex digits at most, cut to a byte
        {"\\101", "A"},
        {"\\1012", "A2"},  // three octal digits at most
        {"\\777", bytes({255})},
        {"\\400", bytes({0})},
        {"\\8", "8"},
        {"\\a\\b\\d\\e\\f\\n\\r\\t\\v", bytes({7, 8, 127, 27, 12, 10, 13, 9, 11})},
        {"\\\\", "\\"},
        {"\\\"\\'", "\"'"},
        {"\\q", "q"},
        {"abc\\", "abc"},
        {"\\", ""},
        {"\\C", "C"},
        {"\\M", "M"},
        {"\\c-a", "c-a"},
        {"\\m-a", "m-a"},
        {"\\C-", bytes({0})},
        {"\\C-\\M-", bytes({27, 0})},
        {"\\C-\\\\", bytes({28})},
        {"\\C-\\\\a", bytes({28, 'a'})},
        {"\xe9\xff", "\xe9\xff"},
    };
    for (const Case &c : cases) EXPECT_EQ(translate(c.text), c.expected) << "text: " << c.text;
}

TEST(TranslateKeyseq, ControlAtEndStopsTranslation)
{
    // The NUL produced at the end is part of the translation, and nothing
    // after it is translated.
    EXPECT_EQ(translate("a\\C-"), bytes({'a', 0}));
}

TEST(TranslateKeyseq, HexKeepsLowEightBits)
{
    // Three hex digits are read; the value is cut to a byte.
    EXPECT_EQ(translate("\\x1ff"), bytes({0xff}));
    EXPECT_EQ(translate("\\x141"), bytes({0x41}));
}

TEST(TranslateKeyseq, NullLengthPointerAccepted)
{
    char out[8];
    EXPECT_EQ(qr_translate_keyseq("\\e", out, nullptr), 0);
    EXPECT_EQ(out[0], 27);
    EXPECT_EQ(out[1], 0);
}

TEST(TranslateKeyseq, TextLongerThanAnIntStaysInBounds)
{
    // Needs 4 GiB of memory and a minute or more without optimisation: run
    // on request.
    if (getenv("QUOREL_BIG_TESTS") == nullptr) GTEST_SKIP() << "set QUOREL_BIG_TESTS=1 to run";

    // A macro of more bytes than an int counts (a huge init-file line) is
    // translated whole into the room it was promised; the length reported
    // stops at the largest int instead of wrapping.
    const size_t size = static_cast<size_t>(INT_MAX) + 16;
    char *text = static_cast<char *>(malloc(size + 1));
    char *out = static_cast<char *>(malloc(size + 1));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(out, nullptr);
    memset(text, 'a', size);
    memcpy(text + size - 4, "\\\\\\e", 4);  // ends in an escaped backslash and an ESC
    text[size] = '\0';

    int length = -1;
    EXPECT_EQ(qr_translate_keyseq(text, out, &length), 0);
    EXPECT_EQ(length, INT_MAX);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[size - 5], 'a');
    EXPECT_EQ(out[size - 4], '\\');
    EXPECT_EQ(out[size - 3], 27);
    EXPECT_EQ(out[size - 2], '\0');
    free(out);
    free(text);
}

TEST(KeyToText, PrintableForms)
{
    struct Case {
        int key;
        const char *text;
    } cases[] = {
        {0, "\\C-@"},   {1, "\\C-a"},   {26, "\\C-z"},  {27, "\\C-["},  {28, "\\C-\\\\"}, {29, "\\C-]"},
        {30, "\\C-^"},  {31, "\\C-_"},  {127, "\\C-?"}, {128, "\\200"}, {130, "\\202"},   {159, "\\237"},
        {'\\', "\\\\"}, {'"', "\\\""}, {'a', "a"},     {' ', " "},     {160, "\\240"},   {233, "\\351"},   {255, "\\377"},
    };
    for (const Case &c : cases) EXPECT_EQ(owned(key_to_text(c.key)), c.text) << "key " << c.key;
}

TEST(KeyToText, EveryKeyFitsAndTranslatesBack)
{
    for (int key = 0; key < 256; key++) {
        std::string text = owned(key_to_text(key));
        EXPECT_LE(text.size(), 7u) << "key " << key;
        EXPECT_EQ(translate(text), bytes({key})) << "key " << key << " written " << text;
    }
}

TEST(MacroToText, PrintableForms)
{
    struct Case {
        std::string macro;
        const char *text;
    } cases[] = {
        {bytes({27, 'a', 10}), "\\ea\\C-j"},
        {"say \"hi\"\\", "say \\\"hi\\\"\\\\"},
        {bytes({127, 28, 1}), "\\C-?\\C-\\\\\\C-a"},
        {"\x80\xe9", "\x80\xe9"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(owned(macro_to_text(c.macro.c_str())), c.text);
}

TEST(MacroToText, RoundTripThroughTranslation)
{
    // Every byte but NUL (which ends a macro) survives the trip.
    std::string all;
    for (int b = 1; b < 256; b++) all.push_back(static_cast<char>(b));
    std::string text = owned(macro_to_text(all.c_str()));
    EXPECT_EQ(translate(text), all);
}

// In UTF-8 a character of a macro prints as itself; a byte that belongs to
// no character, and an encoded C1 control, print in octal, so that the
// listing sends no control to the terminal and still reads back.
TEST(MacroToText, Utf8CharactersPrintAsThemselves)
{
    utf8_mode = 1;
    struct Case {
        std::string macro;
        const char *text;
    } cases[] = {
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},
        {"e\xcc\x81", "e\xcc\x81"},
        {"\xc2\x9b" "2J", "\\302\\233" "2J"},
        {"a\xff\x80", "a\\377\\200"},
        {"\xe6\x97", "\\346\\227"},
        {"\xed\xa0\x80", "\\355\\240\\200"},
        {"\x1b\xc3\xa9", "\\e\xc3\xa9"},
    };
    for (const Case &c : cases) {
        std::string text = owned(macro_to_text(c.macro.c_str()));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(translate(text), c.macro);
    }
    std::string all;
    for (int b = 1; b < 256; b++) all.push_back(static_cast<char>(b));
    all += "\xc3\xa9\xf0\x9f\x98\x80";
    EXPECT_EQ(translate(owned(macro_to_text(all.c_str()))), all);
    utf8_mode = 0;
}

}  // namespace
