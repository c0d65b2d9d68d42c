// Vi undo and repeat as a vi user expects them: one insertion is one undo
// step, "." repeats the text an insertion left, c on an empty line starts
// the insertion, and a motion that fails refuses its operator.  Every
// scenario runs typed one key at a time and pasted at once, and both must
// show the same line on the screen.
#include "vi/vi_fixture.h"

#include "services/services.h"

using namespace vitest;

namespace {

// A screen row as Screen::row gives it: trailing blanks removed.
std::string shown(const std::string &text)
{
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct Scenario {
    const char *what;
    std::string line;   // loaded before the keys (in insertion mode, point at its end)
    std::string keys;   // typed before Return
    std::string want;   // the line accepted
    int want_point;     // the point when Return is typed
    char want_mode;     // the mode when Return is typed
    int want_bells;
};

// Runs each scenario in a fresh session, typed and pasted, and checks the
// line returned, the line on the screen, the point, the mode and the bells.
// Typed, the cursor on the screen before Return is checked too (for keys
// that do not end in ESC).
void run_scenarios(const std::vector<Scenario> &scenarios, const std::string &extra_init = "")
{
    for (const Scenario &s : scenarios) {
        for (Feed feed : {Feed::Typed, Feed::Pasted}) {
            SCOPED_TRACE(std::string(s.what) + ": on \"" + s.line + "\" keys " + describe_keys(s.keys) +
                         (feed == Feed::Pasted ? " (pasted)" : " (typed)"));
            ViSession vs(extra_init);
            start_line = s.line;
            start_point = static_cast<int>(s.line.size());
            int cursor_col_before_return = -1;
            size_t before_return = s.keys.size();
            vs.session().on_each_key([&](int read) {
                if (static_cast<size_t>(read) == before_return)
                    cursor_col_before_return = vs.session().cursor_col();
            });
            LineResult r = vs.session().read_line("> ", s.keys + RET, feed);
            ASSERT_FALSE(r.eof);
            EXPECT_EQ(r.line, s.want);
            EXPECT_EQ(vs.session().row(0), shown("> " + s.want));
            EXPECT_EQ(qr_point, s.want_point);
            EXPECT_EQ(current_mode(), s.want_mode);
            EXPECT_EQ(r.bells, s.want_bells);
            EXPECT_EQ(r.errors, "");
            // After a final ESC the key behind it is looked at (is it the
            // tail of a cursor key?) before the screen is redrawn.
            if (feed == Feed::Typed && s.keys.back() != '\033')
                EXPECT_EQ(cursor_col_before_return, 2 + s.want_point);
        }
    }
}

// Every entry into insertion mode and every put starts a new undo step, even
// when the new text lands exactly where an older insertion ended.
TEST(ViUndoSteps, EachInsertionAndEachPutIsAStepOfItsOwn)
{
    const std::string twenty_five = "abcdefghijklmnopqrstuvwxy";
    run_scenarios({
        {"A after an insertion", "", "ls -l" + ESC + "A /tmp" + ESC + "u", "ls -l", 4, 'c', 0},
        {"a after an insertion", "", "abc" + ESC + "aX" + ESC + "u", "abc", 2, 'c', 0},
        {"a after $", "", "abc" + ESC + "0$aY" + ESC + "u", "abc", 2, 'c', 0},
        {"one-character put after an insertion", "", "abc" + ESC + "ylpu", "abc", 2, 'c', 0},
        {"one-character put then undo twice", "", "abc" + ESC + "ylpuu", "", 0, 'c', 0},
        {"a long insertion is one step", "", "xy" + ESC + "a" + twenty_five + ESC + "u", "xy", 1, 'c', 0},
        {"the first insertion is one step", "", twenty_five + ESC + "u", "", 0, 'c', 0},
        {"two insertions, two steps", "", "ab" + ESC + "acd" + ESC + "aef" + ESC + "uu", "ab", 1, 'c', 0},
        {"an insertion with nothing typed is no step", "", "ab" + ESC + "a" + ESC + "u", "", 0, 'c', 0},
        {"typing rubbed out is one step with the rest", "", "ab" + ESC + "axyz" + DEL + ESC + "u", "ab", 1,
         'c', 0},
        {"u u after two puts", "ab", ESC + "ylpp" + "uu", "ab", 1, 'c', 0},
    });
}

// Emacs editing keeps joining single keys typed where the last insertion
// ended, as before.
TEST(ViUndoSteps, EmacsModeStillJoinsTypedKeys)
{
    for (Feed feed : {Feed::Typed, Feed::Pasted}) {
        Session s;
        LineResult r = s.read_line("> ", "ab" + C('b') + C('f') + "c" + C('_') + RET, feed);
        EXPECT_EQ(r.line, "");
        EXPECT_EQ(s.row(0), ">");
    }
}

// "." repeats the text the insertion left: typed keys less what was rubbed
// out.  An insertion that left nothing repeats as nothing, and "." never
// starts an insertion that would swallow the next command keys.
TEST(ViRepeatText, DotRepeatsWhatTheInsertionLeft)
{
    run_scenarios({
        {"ended in a backspace", "one two", ESC + "0iab" + DEL + ESC + "w.", "aone atwo", 5, 'c', 0},
        {"the keys after . are commands", "one two", ESC + "0iab" + DEL + ESC + "w.x", "aone two", 5, 'c', 0},
        {"inserted nothing", "one two", ESC + "0iab" + ESC + "wi" + ESC + ".x", "abonetwo", 5, 'c', 0},
        {"all rubbed out", "one two", ESC + "0iab" + DEL + DEL + ESC + "w.", "one two", 4, 'c', 0},
        {"rubbed out and typed again", "xy", ESC + "0iabc" + DEL + DEL + "Z" + ESC + "$.", "aZxaZy", 4, 'c', 0},
        {"rubbed out past the start", "xy", ESC + "$ia" + DEL + DEL + "Q" + ESC + "0.", "QQy", 0, 'c', 0},
        {"cw ended in a backspace", "one two", ESC + "0cwxy" + DEL + ESC + "w.", "x x", 2, 'c', 0},
        {"cw that typed nothing", "one two three", ESC + "0cw" + ESC + "w.", "  three", 1, 'c', 0},
        {"s ended in a backspace", "abcd", ESC + "0sXY" + DEL + ESC + "ll.", "XbXd", 3, 'c', 0},
        {"C ended in a backspace", "abc def", ESC + "0wCxy" + DEL + ESC + "0.", "x", 0, 'c', 0},
        {"3. after a backspace", "ab", ESC + "0iXY" + DEL + ESC + "3.", "XXXXab", 2, 'c', 0},
        {"moved inside the insertion", "ab", ESC + "$iXY" + LEFT + LEFT + "Z" + ESC + "$.", "aZXYZXYb", 6, 'c', 0},
    });
}

// C, cw, c$ and cl on an empty line start the insertion as they do on a
// non-empty one; a motion to the left still has nowhere to go.
TEST(ViChangeOnAnEmptyLine, EntersInsertionMode)
{
    run_scenarios({
        {"C", "", ESC + "Chi" + ESC, "hi", 1, 'c', 0},
        {"cw", "", ESC + "cwhi" + ESC, "hi", 1, 'c', 0},
        {"cW", "", ESC + "cWhi" + ESC, "hi", 1, 'c', 0},
        {"ce", "", ESC + "cehi" + ESC, "hi", 1, 'c', 0},
        {"c$", "", ESC + "c$hi" + ESC, "hi", 1, 'c', 0},
        {"cl", "", ESC + "clhi" + ESC, "hi", 1, 'c', 0},
        {"c space", "", ESC + "c hi" + ESC, "hi", 1, 'c', 0},
        {"c3w", "", ESC + "c3whi" + ESC, "hi", 1, 'c', 0},
        {"2cl", "", ESC + "2clhi" + ESC, "hi", 1, 'c', 0},
        {"still in insertion mode", "", ESC + "Chi", "hi", 2, 'i', 0},
        {"undo takes the change back", "", ESC + "Chi" + ESC + "u", "", 0, 'c', 0},
        {"dot repeats the change", "", ESC + "Chi" + ESC + "0.", "hi", 1, 'c', 0},
        {"ch has nowhere to go", "", ESC + "ch", "", 0, 'c', 2},
        {"cb has nowhere to go", "", ESC + "cb", "", 0, 'c', 2},
        {"c then a key that is no motion", "", ESC + "cq", "", 0, 'c', 1},
        {"C on a line emptied by dd", "abc", ESC + "ddCx" + ESC, "x", 0, 'c', 0},
        {"dw on an empty line still refuses", "", ESC + "dw", "", 0, 'c', 2},
    });
}

// A motion that fails refuses the whole operator, even when it got part of
// the way: nothing is deleted, changed or copied, and the bell rings.
TEST(ViFailedMotion, RefusesTheOperator)
{
    run_scenarios({
        {"d3fx with two x", "axbxc", ESC + "0d3fx", "axbxc", 0, 'c', 2},
        {"c3fx with two x", "axbxc", ESC + "0c3fx", "axbxc", 0, 'c', 2},
        {"3dfx with two x", "axbxc", ESC + "03dfx", "axbxc", 0, 'c', 2},
        {"y3fx then P puts the older kill", "axbxc", ESC + "0xy3fxP", "axbxc", 0, 'c', 2},
        {"d3tx with two x", "axbxc", ESC + "0d3tx", "axbxc", 0, 'c', 2},
        {"d2Fx with one x behind", "axbxc", ESC + "$hhd2Fx", "axbxc", 2, 'c', 2},
        {"d% with no partner", "x (ab", ESC + "0d%", "x (ab", 0, 'c', 2},
        {"d2fx with two x", "axbxc", ESC + "0d2fx", "c", 0, 'c', 0},
        {"d; after a search", "axbxcx", ESC + "0fxd3;", "axbxcx", 1, 'c', 2},
    });
}

}  // namespace
