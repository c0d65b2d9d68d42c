// A small fixture for driving the kill and yank commands directly: set a
// line, run commands the way the command loop would, read the ring, count
// bells.
#ifndef QUOREL_TESTS_KILLRING_RING_FIXTURE_H
#define QUOREL_TESTS_KILLRING_RING_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "harness/fixtures.h"
#include "keymaps/commands.h"
#include "services/services.h"
#include "terminal/terminal.h"

namespace killring_test {

class RingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        terminal_echo = 1;
        editing_mode = EMACS_EDITING;
    }

    // Makes text the whole line with the point at point, and no undo.
    static void set_line(const std::string &text, int point)
    {
        free_undo_list();
        reset_line();
        qr_insert_text(text.c_str());
        free_undo_list();
        qr_point = point;
        qr_mark = 0;
    }

    static std::string line() { return std::string(qr_line_buffer, qr_end); }

    // Runs a command as one loop step does: the kill flag survives only a
    // command that killed, and the command becomes the previous command.
    static int run(command_fn command, int count = 1)
    {
        int kill_before = last_command_was_kill;
        int result = command(count, 0);
        if (last_command_was_kill == kill_before) last_command_was_kill = 0;
        previous_command = command;
        return result;
    }

    // A step that is not a kill (typing, moving) between two kills.
    static void other_command()
    {
        last_command_was_kill = 0;
        previous_command = cmd_forward_char;
    }

    // The ring's entries, oldest first.
    static std::vector<std::string> ring()
    {
        std::vector<std::string> entries;
        for (int i = 0; i < kill_ring_count; i++)
            entries.push_back(kill_ring[i] != nullptr ? kill_ring[i] : "<null>");
        return entries;
    }

    static std::string current_entry()
    {
        if (kill_ring == nullptr) return "<no ring>";
        return kill_ring[kill_ring_current] != nullptr ? kill_ring[kill_ring_current] : "<null>";
    }

    // One row of a kill-command table: the command with its count, run at
    // point, leaves this line and point and this text as the current entry.
    struct KillCase {
        command_fn command;
        int count, point;
        const char *line_after;
        int point_after;
        const char *saved;
    };

    // Runs each row on a fresh copy of text, after a command that is no kill.
    static void expect_kill_cases(const char *text, const std::vector<KillCase> &cases)
    {
        for (const KillCase &c : cases) {
            SCOPED_TRACE(testing::Message() << "count " << c.count << " at " << c.point);
            other_command();
            set_line(text, c.point);
            EXPECT_EQ(run(c.command, c.count), 0);
            EXPECT_EQ(line(), c.line_after);
            EXPECT_EQ(qr_point, c.point_after);
            EXPECT_EQ(current_entry(), c.saved);
        }
    }

    // The bell goes to the standard error stream.
    qrtest::StderrCapture bells_;
};

}  // namespace killring_test

#endif
