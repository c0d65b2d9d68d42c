// The event-loop interface (a host's own loop feeds the editor) and the
// output above the line: what the command loop and the key reader ask of
// them.  core/event_loop.cc runs the command loop on a stack of its own;
// core/print_above.cc prints text above the line, from any thread.
#ifndef QUOREL_CORE_EVENT_LOOP_H
#define QUOREL_CORE_EVENT_LOOP_H

// ---- The event-loop interface (core/event_loop.cc) ---------------------------

// Which stack runs now: 1 the command loop's own stack of the event-loop
// interface, 0 any other (the host's).  The return to top level jumps only
// within the stack that set its return point.
int event_loop_stack(void);

// 1 while a line of the event-loop interface is being edited (from its
// prompt until its result is handed over), so that quorel() does not start
// a second line over it.
int event_loop_line_active(void);

// 1 while the line being edited was given up by the host
// (qr_callback_handler_remove): every key read then reports end of input,
// so that every command in progress finishes by its own end-of-input rule
// and frees what it holds.
int event_loop_line_given_up(void);

// Called by the key reader before it takes a key from the input itself
// (after a pending key and a replayed macro).  Prints text queued for the
// rows above the line when the line is drawn as the display knows it, and
// waits until a key can be read: in quorel() by waiting on the input and
// the wake-up pipe of the output above, in the event-loop interface by
// handing control back to the host's loop until input has arrived.
void event_loop_before_input(void);

// The terminal layer's question after an ESC with nothing behind it yet
// (terminal_hooks.next_key_soon): in the event-loop interface the rest of a
// sequence may come with the host's next call, so the answer waits for it.
int event_loop_next_key_soon(void);

// ---- Output above the line (core/print_above.cc) -----------------------------

// What another thread may do with queued text while the editing thread is
// away from the screen.
enum {
    OUTPUT_NO_LINE = 0,  // no line is drawn: text is printed where the cursor is
    OUTPUT_LINE_IDLE,    // the line waits for a key, drawn as the display knows it
    OUTPUT_LINE_BUSY,    // a command is half way (a question, a search): text waits
};

// The editing thread takes the screen for library work: returns 1 when it
// took it, 0 when this thread had it already (a nested call).
int output_above_take(void);
// Gives the screen back when took is 1, saying what others may do with it
// until it is taken again; text that was queued meanwhile is printed then
// when the state allows.
void output_above_give(int took, int state);
// Prints the queued text while this thread has the screen: above the line,
// drawn again below it, when line_drawn is 1 (the line is displayed as the
// display knows it); where the cursor is when 0.
void output_above_flush(int line_drawn);
// 1 when text waits in the queue.
int output_above_pending(void);
// The read end of the pipe that wakes the editing thread when text is
// queued, or -1 when it could not be made; and the drain of its bytes.
int output_above_wake_fd(void);
void output_above_clear_wake(void);
// 1 while the host has taken the line off the screen with qr_hide_line.
int output_above_line_hidden(void);
// Forgets a hidden line when a new line starts: the new one is drawn.
void output_above_line_started(void);

#endif
