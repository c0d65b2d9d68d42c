/*
 * A small interactive shell on the quorel library.  It prompts, reads lines
 * with full editing (emacs keys by default; M-C-j switches to vi), keeps the
 * lines in a history that survives between runs, and shows each line it got.
 *
 * Tab completes the command words at the start of a line and file names
 * elsewhere.
 *
 * Built-in commands:
 *   history      list the history with its numbers
 *   exit         leave (Control-D on an empty line does the same)
 *
 * The history is kept in $QUOREL_DEMO_HISTORY, else ~/.quorel_demo_history.
 * The library reads the user's init file ($INPUTRC, else ~/.inputrc) at the
 * first line; examples/inputrc shows its notation.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* Loads earlier lines, one per line of the file. */
static void load_history(const char *file)
{
    char buffer[4096];
    FILE *f = fopen(file, "r");
    if (f == NULL) return;
    while (fgets(buffer, sizeof buffer, f) != NULL) {
        buffer[strcspn(buffer, "\n")] = '\0';
        if (buffer[0] != '\0') add_history(buffer);
    }
    fclose(f);
}

/* Saves the history, replacing the file only once the new one is written. */
static void save_history(const char *file)
{
    char *temporary = malloc(strlen(file) + 5);
    history_entry **entries = history_list();
    FILE *f;
    int i;
    if (temporary == NULL) return;
    sprintf(temporary, "%s.new", file);
    f = fopen(temporary, "w");
    if (f == NULL) {
        free(temporary);
        return;
    }
    for (i = 0; entries != NULL && entries[i] != NULL; i++) fprintf(f, "%s\n", entries[i]->line);
    if (fclose(f) == 0) rename(temporary, file);
    free(temporary);
}

static void list_history(void)
{
    history_entry **entries = history_list();
    int i;
    for (i = 0; entries != NULL && entries[i] != NULL; i++)
        printf("%5d  %s\n", history_base + i, entries[i]->line);
}

/* ---- Completion: the first word from the demo's commands, file names
 * elsewhere, quoted with double quotes when a name needs it. */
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

/* Command words at the start of the line; null lets file names complete. */
static char **demo_attempted_completion(const char *text, int start, int end)
{
    int i;
    (void)end;
    for (i = 0; i < start; i++)
        if (qr_line_buffer[i] != ' ' && qr_line_buffer[i] != '\t') return NULL;
    return completion_matches(text, demo_command_generator);
}

static void setup_completion(void)
{
    qr_attempted_completion_function = demo_attempted_completion;
    qr_completer_quote_characters = "\"'";
    qr_filename_quote_characters = " \t\n\"\\'`@$><=;|&{(*?[]#!";
}

int main(void)
{
    char *file = history_file_name();
    qr_quorel_name = "quorel-demo";
    setup_completion();
    if (file) load_history(file);

    for (;;) {
        char *line = quorel("demo> ");
        if (line == NULL) {
            printf("\n");
            break;
        }
        if (strcmp(line, "exit") == 0) {
            free(line);
            break;
        }
        if (line[0] != '\0') add_history(line);
        if (strcmp(line, "history") == 0)
            list_history();
        else
            printf("got: \"%s\"\n", line);
        fflush(stdout);
        free(line);
    }

    if (file) save_history(file);
    free(file);
    return 0;
}
