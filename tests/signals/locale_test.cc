// Eight-bit defaults from the locale environment: which names select them,
// how the character-set part is found and normalised, and that the init
// file still has the last word.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include "bind/bind.h"
#include "core/chars.h"
#include "harness/harness.h"
#include "terminal/terminal.h"

namespace {

// Sets or (for null) unsets an environment variable.
void set_env(const char *name, const char *value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

struct LocaleCase {
    const char *lc_all;
    const char *lc_ctype;
    const char *lang;
    bool eight_bit;
};

TEST(EightBitLocale, EnvironmentDecidesTheDefaults)
{
    const LocaleCase cases[] = {
        {nullptr, nullptr, "de_DE.ISO-8859-1", true},
        {nullptr, nullptr, "ru_RU.KOI8-R", true},
        {nullptr, nullptr, "pl_PL.ISO8859-2@euro", true},
        {nullptr, nullptr, "fr_FR.iso885915", false},   // not one of the known sets
        {nullptr, nullptr, "el_GR.ISO-8859-10", true},
        {nullptr, nullptr, "de_DE.88591", true},         // digits alone gain "iso"
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "de.ISO-8859-1", false},      // no territory: the whole name counts
        {nullptr, nullptr, "de_DE.1", false},            // one-character set: the whole name counts
        {nullptr, nullptr, "de_DE", false},
        {nullptr, nullptr, "_DE.ISO-8859-2", false},     // empty language: the whole name counts
        {nullptr, nullptr, ".ISO-8859-1", true},         // no language stop: the whole name, which normalises alike
        {nullptr, nullptr, "", false},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "de_DE.ISO-8859-1", false},       // LC_ALL wins
        {nullptr, "C", "de_DE.ISO-8859-1", false},       // LC_CTYPE before LANG
        {nullptr, "ru_RU.KOI8-R", "en_US.UTF-8", true},
        {"de_DE.ISO-8859-1", "C", "C", true},
        {"", nullptr, "de_DE.ISO-8859-1", true},         // an empty variable counts as unset
    };
    for (const LocaleCase &c : cases) {
        auto shown = [](const char *v) { return v ? "\"" + std::string(v) + "\"" : std::string("unset"); };
        SCOPED_TRACE("LC_ALL=" + shown(c.lc_all) + " LC_CTYPE=" + shown(c.lc_ctype) + " LANG=" + shown(c.lang));
        set_env("LC_ALL", c.lc_all);
        set_env("LC_CTYPE", c.lc_ctype);
        set_env("LANG", c.lang);
        input_meta = 0;
        convert_meta = 1;
        output_meta = 0;

        EXPECT_EQ(detect_eight_bit_locale(), c.eight_bit ? 1 : 0);
        EXPECT_EQ(input_meta, c.eight_bit ? 1 : 0);
        EXPECT_EQ(convert_meta, c.eight_bit ? 0 : 1);
        EXPECT_EQ(output_meta, c.eight_bit ? 1 : 0);
    }
}

TEST(EightBitLocale, CharacterSetPartAndItsNormalForm)
{
    struct {
        const char *name;
        const char *codeset;     // what find_codeset points at
        const char *normalised;
    } cases[] = {
        {"de_DE.ISO-8859-1", "ISO-8859-1", "iso88591"},
        {"de_DE.ISO-8859-1@euro", "ISO-8859-1", "iso88591"},
        {"de_DE.88591", "88591", "iso88591"},
        {"ru_RU.KOI8-R", "KOI8-R", "koi8r"},
        {"sr_RS@latin", "sr_RS@latin", "srrslatin"},
        {"de.ISO-8859-1", "de.ISO-8859-1", "deiso88591"},
        {"de_DE.1", "de_DE.1", "dede1"},
        {"_DE.ISO-8859-1", "_DE.ISO-8859-1", "deiso88591"},
        {"de_DE.", "de_DE.", "dede"},
        {"123", "123", "iso123"},
        {"", "", ""},
        {"-_.@", "-_.@", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        size_t length = 0;
        const char *found = find_codeset(c.name, &length);
        EXPECT_EQ(std::string(found, length), c.codeset);
        char *normal = normalize_codeset(c.name);
        ASSERT_NE(normal, nullptr);
        EXPECT_STREQ(normal, c.normalised);
        free(normal);
    }
}

TEST(EightBitLocale, InitFileOverridesTheLocaleDefaults)
{
    char path[] = "/tmp/quorel-locale-inputrcXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "set convert-meta on\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);

    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "de_DE.ISO-8859-1", 1);
    qrtest::SessionOptions options;
    options.inputrc = path;
    qrtest::Session session(options);
    qrtest::LineResult r = session.read_line("> ", qrtest::byte(0xe9) + qrtest::RET);
    unlink(path);

    EXPECT_EQ(convert_meta, 1) << "the init file's setting wins";
    EXPECT_EQ(input_meta, 1) << "the locale's other defaults stay";
    EXPECT_EQ(output_meta, 1);
    // With meta conversion back on, the byte is Meta-i, not a letter.
    EXPECT_EQ(r.line.find('\xe9'), std::string::npos);
}

TEST(EightBitLocale, EightBitLocaleInsertsAndShowsHighBytes)
{
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "de_DE.ISO-8859-1", 1);
    qrtest::Session session;
    qrtest::LineResult r = session.read_line("> ", "caf" + qrtest::byte(0xe9) + qrtest::RET);
    EXPECT_EQ(r.line, "caf\xe9");
    EXPECT_EQ(r.bells, 0);
}

// ---- UTF-8 ---------------------------------------------------------------

struct Utf8Case {
    const char *lc_all;
    const char *lc_ctype;
    const char *lang;
    bool utf8;
};

TEST(Utf8Locale, EnvironmentDecidesWhenTheHostChoseNoLocale)
{
    const Utf8Case cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", true},
        {nullptr, nullptr, "UTF-8", true},
        {nullptr, nullptr, "en_US", false},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "", false},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "en_US.UTF-8", false},           // LC_ALL wins
        {nullptr, "C.UTF-8", "C", true},                 // LC_CTYPE before LANG
        {nullptr, "POSIX", "en_US.UTF-8", false},
        {"", nullptr, "C.UTF-8", true},                  // an empty variable counts as unset
        {nullptr, nullptr, "en_US.UTF-16", false},
    };
    for (const Utf8Case &c : cases) {
        auto shown = [](const char *v) { return v ? "\"" + std::string(v) + "\"" : std::string("unset"); };
        SCOPED_TRACE("LC_ALL=" + shown(c.lc_all) + " LC_CTYPE=" + shown(c.lc_ctype) + " LANG=" + shown(c.lang));
        set_env("LC_ALL", c.lc_all);
        set_env("LC_CTYPE", c.lc_ctype);
        set_env("LANG", c.lang);
        utf8_mode = 0;
        input_meta = 0;
        convert_meta = 1;
        output_meta = 0;

        EXPECT_EQ(detect_utf8_locale(), c.utf8 ? 1 : 0);
        EXPECT_EQ(utf8_mode, c.utf8 ? 1 : 0);
        EXPECT_EQ(input_meta, c.utf8 ? 1 : 0);
        EXPECT_EQ(convert_meta, c.utf8 ? 0 : 1);
        EXPECT_EQ(output_meta, c.utf8 ? 1 : 0);
    }
}

// A host that chose a locale has the last word over the environment, in
// both directions; the library itself never changes the locale.
TEST(Utf8Locale, TheHostsChosenLocaleDecides)
{
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is needed for this test";
    utf8_mode = 0;
    EXPECT_EQ(detect_utf8_locale(), 1);
    EXPECT_EQ(utf8_mode, 1);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C.UTF-8") << "the locale is left as the host set it";

    // The C locale is what a host that never chose has: the environment
    // speaks then.
    setlocale(LC_CTYPE, "C");
    setenv("LANG", "C.UTF-8", 1);
    utf8_mode = 0;
    EXPECT_EQ(detect_utf8_locale(), 1);
    setenv("LANG", "C", 1);
    utf8_mode = 0;
    EXPECT_EQ(detect_utf8_locale(), 0);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

TEST(Utf8Locale, TypedTextIsUtf8InAUtf8Locale)
{
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "en_US.UTF-8", 1);
    qrtest::Session session;
    qrtest::LineResult r = session.read_line("> ", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac" + qrtest::RET);
    EXPECT_EQ(r.line, "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(r.bells, 0);
    EXPECT_EQ(utf8_mode, 1);
}

// Writes an init file for one test; removed by the caller.
std::string write_inputrc(const std::string &text)
{
    char path[] = "/tmp/quorel-locale-inputrcXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

TEST(Utf8Locale, InitFileTurnsUtf8Off)
{
    std::string path = write_inputrc("set enable-utf8 off\n");
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C.UTF-8", 1);
    qrtest::SessionOptions options;
    options.inputrc = path;
    qrtest::Session session(options);
    // Out of UTF-8 every byte is a character: one C-b steps back one byte.
    qrtest::LineResult r = session.read_line("> ", "x\xc3\xa9" + qrtest::C('b') + "y" + qrtest::RET);
    unlink(path.c_str());
    EXPECT_EQ(utf8_mode, 0);
    EXPECT_EQ(r.line, "x\xc3y\xa9");
    // The eight-bit settings the locale brought stay: bytes are still text.
    EXPECT_EQ(convert_meta, 0);
    EXPECT_EQ(input_meta, 1);
}

TEST(Utf8Locale, InitFileTurnsUtf8OnWithItsSettings)
{
    std::string path = write_inputrc("set enable-utf8 on\n");
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
    qrtest::SessionOptions options;
    options.inputrc = path;
    qrtest::Session session(options);
    qrtest::LineResult r = session.read_line("> ", "x\xc3\xa9" + qrtest::C('b') + "y" + qrtest::RET);
    unlink(path.c_str());
    EXPECT_EQ(utf8_mode, 1);
    EXPECT_EQ(r.line, "xy\xc3\xa9");
    EXPECT_EQ(convert_meta, 0);
    EXPECT_EQ(input_meta, 1);
    EXPECT_EQ(output_meta, 1);
}

TEST(Utf8Locale, LinesAfterEnableUtf8StillDecide)
{
    std::string path = write_inputrc("set enable-utf8 on\nset convert-meta on\n");
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
    qrtest::SessionOptions options;
    options.inputrc = path;
    qrtest::Session session(options);
    session.read_line("> ", qrtest::RET);
    unlink(path.c_str());
    EXPECT_EQ(utf8_mode, 1);
    EXPECT_EQ(convert_meta, 1);
    // Setting it on again, as a listing read back does, changes nothing else.
    EXPECT_EQ(qr_variable_bind("enable-utf8", "on"), 0);
    EXPECT_EQ(convert_meta, 1);
}

// What a listing writes to qr_outstream.
template <typename F>
std::string listing_of(F f)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    FILE *saved = qr_outstream;
    qr_outstream = stream;
    f();
    fflush(stream);
    qr_outstream = saved;
    fclose(stream);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

TEST(Utf8Locale, VariableIsListed)
{
    utf8_mode = 1;
    std::string listing = listing_of([] { qr_variable_dumper(1); });
    EXPECT_NE(listing.find("set enable-utf8 on\n"), std::string::npos) << listing;
    utf8_mode = 0;
    listing = listing_of([] { qr_variable_dumper(0); });
    EXPECT_NE(listing.find("enable-utf8 is set to `off'\n"), std::string::npos) << listing;
}

}  // namespace
