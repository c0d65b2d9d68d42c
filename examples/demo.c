/*
 * A small interactive shell on the quorel library.  It prompts, reads lines
 * with full editing (emacs keys by default; M-C-j switches to vi), keeps the
 * lines in a history that survives between runs, and shows each line it got.
 *
 * Tab completes the command words at the start of a line, user names after
 * a "~", and file names elsewhere, quoting names as a POSIX shell would read
 * them back, and completing on through a quote it or the user opened.  As a
 * line is typed, the demo's command words and the numbers in it are
 * coloured, and the rest of the newest earlier line that starts with it is
 * suggested after the cursor: the right arrow or C-e takes it, M-f its next
 * word ("set history-suggestions off" in the init file turns suggestions
 * off).
 *
 * Built-in commands:
 *   history      list the history with its numbers
 *   exit         leave (Control-D on an empty line does the same)
 *
 * Options:
 *   --clock      a line with the time is printed above the prompt every
 *                second while you edit
 *   --event-loop the lines are read through the event-loop interface, from
 *                the demo's own select loop, instead of quorel()
 * Together they show a host that prints while its user types.
 *
 * The history is kept in $QUOREL_DEMO_HISTORY, else ~/.quorel_demo_history;
 * each line goes to the file as it is entered, so Control-C (which ends the
 * demo) loses none of them.  Lines go through history expansion as in a
 * shell: !! is the previous line, !$ its last word, ^old^new the previous
 * line changed, :p only shows.  The library reads the user's init file
 * ($INPUTRC, else ~/.inputrc) at the first line; examples/inputrc shows its
 * notation.  In a UTF-8 locale (LANG=C.UTF-8, en_US.UTF-8, ...) lines are
 * UTF-8 text.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <locale.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <quorel/history.h>
#include <quorel/quorel.h>

/* The history file's name, newly allocated. */
static char *history_file_name(void)
{
    const char *given = getenv("QUOREL_DEMO_HISTORY");
    const char *home = getenv("HOME");
    char *name;
    if (given != NULL && given[0] != '\0') {
        name = malloc(strlen(given) + 1);
        if (name) strcpy(name, given);
        return name;
    }
    if (home == NULL) home = ".";
    name = malloc(strlen(home) + sizeof "/.quorel_demo_history");
    if (name) sprintf(name, "%s/.quorel_demo_history", home);
    return name;
}

/* The most lines the history file keeps between runs. */
#define DEMO_HISTORY_LINES 1000

/* The history file, and whether new lines go to it: it was read at the
 * start, or made there because there was none.  A file that could not be
 * read is left alone rather than replaced. */
static char *history_file;
static int history_kept;
/* Entries of the list already in the file. */
static int history_saved;

/* Reads the history file and cuts it to its newest lines. */
static void history_start(void)
{
    int error;
    history_file = history_file_name();
    if (history_file == NULL) return;
    error = read_history(history_file);
    if (error == ENOENT) error = write_history(history_file);
    if (error == 0) error = history_truncate_file(history_file, DEMO_HISTORY_LINES);
    if (error == 0)
        history_kept = 1;
    else
        fprintf(stderr, "quorel-demo: the history in %s is not kept: %s\n", history_file, strerror(error));
    history_saved = history_length;
}

/* Appends the entries added since the last call to the file. */
static void history_save_new(void)
{
    int fresh = history_length - history_saved;
    int error;
    if (!history_kept || fresh <= 0) return;
    error = append_history(fresh, history_file);
    if (error != 0) {
        fprintf(stderr, "quorel-demo: cannot save the history in %s: %s\n", history_file, strerror(error));
        history_kept = 0;
    }
    history_saved = history_length;
}

/* At the end: the last lines saved and the file cut to its newest lines. */
static void history_end(void)
{
    history_save_new();
    if (history_kept) history_truncate_file(history_file, DEMO_HISTORY_LINES);
    free(history_file);
}

static void list_history(void)
{
    history_entry **entries = history_list();
    int i;
    for (i = 0; entries != NULL && entries[i] != NULL; i++)
        printf("%5d  %s\n", history_base + i, entries[i]->line);
}

/* ---- Completion: the first word from the demo's commands, user names
 * after a "~", file names elsewhere, quoted with double quotes when a name
 * needs it. */
static const char *const demo_commands[] = {"exit", "history", NULL};

/* Hands out the demo's command words that start with the text. */
static char *demo_command_generator(const char *text, int state)
{
    static int index;
    size_t length = strlen(text);
    if (state == 0) index = 0;
    while (demo_commands[index] != NULL) {
        const char *name = demo_commands[index++];
        if (strncmp(name, text, length) == 0) {
            char *copy = malloc(strlen(name) + 1);
            if (copy) strcpy(copy, name);
            return copy;
        }
    }
    return NULL;
}

/* Command words at the start of the line, user names for "~name"; null
 * lets file names complete. */
static char **demo_attempted_completion(const char *text, int start, int end)
{
    int i;
    (void)end;
    if (text[0] == '~' && strchr(text, '/') == NULL) return completion_matches(text, username_completion_function);
    for (i = 0; i < start; i++)
        if (qr_line_buffer[i] != ' ' && qr_line_buffer[i] != '\t') return NULL;
    return completion_matches(text, demo_command_generator);
}

/* ---- Colour as you type: the demo's command words at the start of the
 * line, and numbers anywhere. */
enum { STYLE_COMMAND = 1, STYLE_NUMBER = 2 };

/* True when the length bytes at text are one of the demo's command words. */
static int is_demo_command(const char *text, int length)
{
    int i;
    for (i = 0; demo_commands[i] != NULL; i++)
        if ((int)strlen(demo_commands[i]) == length && strncmp(demo_commands[i], text, (size_t)length) == 0)
            return 1;
    return 0;
}

/* The colouring hook: one style number per byte of the line. */
static void demo_colour(const char *line, int length, int point, unsigned char *styles)
{
    int start = 0, end, i;
    (void)point;
    while (start < length && (line[start] == ' ' || line[start] == '\t')) start++;
    end = start;
    while (end < length && line[end] != ' ' && line[end] != '\t') end++;
    if (is_demo_command(line + start, end - start))
        for (i = start; i < end; i++) styles[i] = STYLE_COMMAND;
    /* A number is a run of digits that stands as a word of its own or
     * ends one (as in -n10), not digits inside a name. */
    for (i = 0; i < length; i++) {
        int j = i;
        if (line[i] < '0' || line[i] > '9') continue;
        while (j < length && line[j] >= '0' && line[j] <= '9') j++;
        if (j == length || line[j] == ' ' || line[j] == '\t')
            for (; i < j; i++) styles[i] = STYLE_NUMBER;
        i = j;
    }
}

static void setup_colour_and_suggestions(void)
{
    qr_set_style(STYLE_COMMAND, "bold green");
    qr_set_style(STYLE_NUMBER, "cyan");
    qr_colour_hook = demo_colour;
    /* Before the first line, so that the user's init file has the last
     * word. */
    qr_variable_bind("history-suggestions", "on");
}

/* The word as a POSIX shell reads it, for the file names to be looked up:
 * quotes go, a backslash outside quotes takes the character after it, and
 * inside double quotes it does so before $ ` " \ and a newline.  The word
 * begins inside quote_char when that is not 0. */
static char *demo_dequote(char *text, int quote_char)
{
    size_t length = strlen(text), i, k = 0;
    char *out = malloc(length + 1);
    int open = quote_char;
    if (out == NULL) return NULL;
    for (i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\\' && open != '\'' && i + 1 < length &&
            (open == 0 || strchr("$`\"\\\n", text[i + 1]) != NULL)) {
            out[k++] = text[++i];
        } else if (open != 0 && c == open) {
            open = 0;
        } else if (open == 0 && (c == '"' || c == '\'')) {
            open = c;
        } else {
            out[k++] = c;
        }
    }
    out[k] = '\0';
    return out;
}

/* Whether the character at index is escaped by a backslash (outside single
 * quotes), so that a blank there does not end the word being completed. */
static int demo_char_is_quoted(char *line, int index)
{
    int i, open = 0, escaped = 0;
    for (i = 0; i < index; i++) {
        if (escaped) {
            escaped = 0;
        } else if (line[i] == '\\' && open != '\'') {
            escaped = 1;
        } else if (open != 0 && line[i] == open) {
            open = 0;
        } else if (open == 0 && (line[i] == '"' || line[i] == '\'')) {
            open = line[i];
        }
    }
    return escaped;
}

static void setup_completion(void)
{
    qr_attempted_completion_function = demo_attempted_completion;
    qr_completer_quote_characters = "\"'";
    qr_filename_quote_characters = " \t\n\"\\'`@$><=;|&{(*?[]#!";
    qr_filename_dequoting_function = demo_dequote;
    qr_char_is_quoted_p = demo_char_is_quoted;
}

/* Runs one line the user typed; returns 0 when the demo is to end. */
static int run_line(char *line)
{
    if (line == NULL) {
        printf("\n");
        return 0;
    }
    if (strcmp(line, "exit") == 0) {
        free(line);
        return 0;
    }
    {
        /* As a shell does: expand history references first; show an
         * expanded line before running it, and run nothing on an error
         * or a line that is only to be shown. */
        char *expanded = NULL;
        int result = history_expand(line, &expanded);
        free(line);
        line = expanded;
        if (result < 0 || result == 2) {
            printf("%s\n", line);
        } else {
            if (result == 1) printf("%s\n", line);
            if (line[0] != '\0') add_history(line);
            if (strcmp(line, "history") == 0)
                list_history();
            else
                printf("got: \"%s\"\n", line);
        }
    }
    fflush(stdout);
    free(line);
    history_save_new();
    return 1;
}

/* ---- The clock: a line with the time above the prompt every second. */

static void print_clock(void)
{
    char text[64];
    time_t now = time(NULL);
    strftime(text, sizeof text, "-- %H:%M:%S --", localtime(&now));
    qr_print_above(text);
}

/* With quorel() the demo waits inside the library, so the clock runs on a
 * thread of its own; qr_print_above may be called from any thread. */
static void *clock_thread(void *unused)
{
    (void)unused;
    for (;;) {
        sleep(1);
        print_clock();
    }
    return NULL;
}

/* ---- The event-loop interface: the demo's own select loop. */

static int event_loop_running = 1;

static void event_loop_line(char *line)
{
    if (!run_line(line)) {
        event_loop_running = 0;
        qr_callback_handler_remove();
    }
}

static void run_event_loop(int clock)
{
    time_t next = time(NULL) + 1;
    qr_callback_handler_install("demo> ", event_loop_line);
    while (event_loop_running) {
        fd_set readable;
        struct timeval wait = {1, 0};
        int n;
        FD_ZERO(&readable);
        FD_SET(0, &readable);
        n = select(1, &readable, NULL, NULL, clock ? &wait : NULL);
        /* After a signal (a resize, fg) the library draws what it must. */
        if (n > 0 || (n < 0 && errno == EINTR)) qr_callback_read_char();
        if (n < 0 && errno != EINTR) break;
        if (clock && time(NULL) >= next) {
            print_clock();
            next = time(NULL) + 1;
        }
    }
    qr_callback_handler_remove();
}

int main(int argc, char **argv)
{
    int clock = 0;
    int event_loop = 0;
    int i;
    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--clock") == 0)
            clock = 1;
        else if (strcmp(argv[i], "--event-loop") == 0)
            event_loop = 1;
        else {
            fprintf(stderr, "usage: quorel-demo [--clock] [--event-loop]\n");
            return 2;
        }
    }
    /* The user's locale: in a UTF-8 one the library edits UTF-8 text.  (It
     * would find it in the environment all the same; a host that chooses
     * its locale has the last word.) */
    setlocale(LC_ALL, "");
    qr_quorel_name = "quorel-demo";
    setup_completion();
    setup_colour_and_suggestions();
    history_start();

    if (event_loop) {
        run_event_loop(clock);
    } else {
        pthread_t thread;
        if (clock) pthread_create(&thread, NULL, clock_thread, NULL);
        while (run_line(quorel("demo> "))) {
        }
    }

    history_end();
    return 0;
}
