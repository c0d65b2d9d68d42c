/*
 * The history family of the qrhistlb library: a list of earlier lines with a
 * current position and an optional limit, a history file, string search and
 * expansion of '!' references.  Compiles as C99 and as C++.
 */
#ifndef QUOREL_HISTORY_H
#define QUOREL_HISTORY_H

#ifdef __cplusplus
extern "C" {
#endif

/* One entry: its text (owned by the list) and an opaque pointer for the
 * application, which the library never frees or looks through. */
typedef struct history_entry {
    char *line;
    void *data;
} history_entry;

/* A snapshot of the list's variables; the array is shared, not copied. */
typedef struct history_state {
    history_entry **entries;
    int position;
    int length;
    int slots;
    int flags;
} history_state;

extern int history_base;
extern int history_length;
extern int max_input_history;
extern char history_expansion_char;
extern char history_subst_char;
extern char history_comment_char;
extern const char *history_no_expand_chars;
extern const char *history_search_delimiter_chars;
extern int history_quotes_inhibit_expansion;
extern int (*history_inhibit_expansion_function)(char *line, int index);

void using_history(void);
history_state *history_get_history_state(void);
void history_set_history_state(history_state *state);
void add_history(const char *line);
history_entry *remove_history(int which);
history_entry *replace_history_entry(int which, const char *line, void *data);
void clear_history(void);
void stifle_history(int max);
int unstifle_history(void);
int history_is_stifled(void);
history_entry **history_list(void);
int where_history(void);
history_entry *current_history(void);
history_entry *history_get(int offset);
int history_total_bytes(void);
int history_set_pos(int pos);
history_entry *previous_history(void);
history_entry *next_history(void);

int history_search_prefix(const char *text, int direction);
int history_search_pos(const char *text, int direction, int pos);

int read_history(const char *filename);
int read_history_range(const char *filename, int from, int to);
int write_history(const char *filename);
int append_history(int count, const char *filename);
int history_truncate_file(const char *filename, int lines);

int history_expand(const char *line, char **output);
char *history_arg_extract(int first, int last, const char *text);
char *get_history_event(const char *line, int *index, int quote_char);
char **history_tokenize(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* QUOREL_HISTORY_H */
