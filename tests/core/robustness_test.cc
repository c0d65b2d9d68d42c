// Any byte sequence at the keyboard has a defined outcome: no crash, no hang.
#include <gtest/gtest.h>

#include <random>

#include "core/core.h"
#include "harness/harness.h"
#include "keymaps/commands.h"
#include "keymaps/keymaps.h"

using namespace qrtest;

namespace {

// Selects one of the default keymaps as the one the next line starts in.
void use_keymap(int which)
{
    switch (which) {
    case 0:
        editing_mode = EMACS_EDITING;
        break;
    default:
        editing_mode = VI_EDITING;
        break;
    }
}

TEST(AnyKey, EveryByteInEveryDefaultKeymap)
{
    // Each byte, then a few keys that finish whatever it started, in emacs,
    // vi insertion and (through ESC) vi command mode and the emacs prefixes.
    const std::string prefixes[] = {"", ESC, C('x')};
    for (int mode = 0; mode < 2; mode++) {
        for (const std::string &prefix : prefixes) {
            std::string keys;
            for (int b = 0; b < 256; b++) keys += "ab" + prefix + byte(b) + C('g') + RET;
            // Every line must come back, and the input must end.
            Session t({.rows = 6, .cols = 20});
            use_keymap(mode);
            int lines = 0;
            LineResult r = t.read_line("$ ", keys);
            while (!r.eof && lines < 2000) {
                lines++;
                r = t.read_line("$ ", "");
            }
            EXPECT_LT(lines, 2000) << "input never ended";
            EXPECT_GE(lines, 1);
        }
    }
}

TEST(AnyKey, RandomBytesNeverCrashOrHang)
{
    std::mt19937 rng(20261216);
    for (int round = 0; round < 20; round++) {
        Session s({.rows = 5, .cols = 12});
        use_keymap(round % 2);
        std::string keys;
        for (int i = 0; i < 400; i++) keys += static_cast<char>(rng() & 0xff);
        int lines = 0;
        LineResult r = s.read_line("? ", keys, round % 3 == 0 ? Feed::Pasted : Feed::Typed);
        while (!r.eof && lines < 1000) {
            lines++;
            r = s.read_line("? ", "");
        }
        EXPECT_LT(lines, 1000);
        EXPECT_GE(qr_point, 0);
        EXPECT_LE(qr_point, qr_end);
    }
}

}  // namespace
