// The init file: finding it, reading it line by line, the parser directives
// ($if, $else, $endif, $include) and the report format for every problem
// found in customisation text.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bind/bind.h"
#include "core/core.h"
#include "keymaps/commands.h"

char *last_init_file = nullptr;
char *current_init_file = nullptr;
int init_line_number = 0;
int init_include_depth = 0;
unsigned char init_skipping = 0;
unsigned char *conditional_stack = nullptr;
int conditional_depth = 0;
int conditional_capacity = 0;

// The files being read, outermost first, so that a file that includes
// itself (directly or through others) is not read again inside itself.
typedef struct {
    dev_t device;
    ino_t inode;
} init_file_identity;
static init_file_identity init_open_files[INIT_INCLUDE_MAX_DEPTH + 1];
static int init_open_count = 0;

void init_file_error(const char *message)
{
    fprintf(stderr, "quorel: %s: line %d: %s\n", current_init_file ? current_init_file : "(no file)",
            init_line_number, message);
}

// Replaces the name used in reports with a copy of name.
static void init_set_current_file(const char *name)
{
    char *copy = xstrdup(name);
    free(current_init_file);
    current_init_file = copy;
}

char *read_whole_file(const char *filename, size_t *size)
{
    // Never wait for a writer: a FIFO or device named as the init file is
    // read for what it holds now.
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;

    struct stat info;
    if (fstat(fd, &info) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return nullptr;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) >= SIZE_MAX) {
        close(fd);
        errno = EFBIG;
        return nullptr;
    }

    size_t wanted = static_cast<size_t>(info.st_size);
    char *buffer = static_cast<char *>(xmalloc(wanted + 1));
    size_t got = 0;
    while (got < wanted) {
        ssize_t n = read(fd, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A short file is as unreadable as a failed read; never let it
            // pass as success with a stale errno of 0.
            int saved = n < 0 ? errno : EIO;
            free(buffer);
            close(fd);
            errno = saved;
            return nullptr;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    buffer[wanted] = '\0';
    if (size) *size = wanted;
    return buffer;
}

// 1 when the file is already being read further out in the include chain.
static int init_file_is_open(const struct stat *info)
{
    for (int i = 0; i < init_open_count; i++)
        if (init_open_files[i].device == info->st_dev && init_open_files[i].inode == info->st_ino) return 1;
    return 0;
}

int read_init_file_named(const char *filename, int depth)
{
    init_set_current_file(filename);
    init_include_depth = depth;

    char *path = tilde_expand(filename);
    struct stat info;
    int known = stat(path, &info) == 0;
    if (known && init_file_is_open(&info)) {
        free(path);
        return ELOOP;
    }
    size_t size = 0;
    char *buffer = read_whole_file(path, &size);
    free(path);
    if (buffer == nullptr) return errno ? errno : EIO;

    if (depth == 0 && filename != last_init_file) {
        char *copy = xstrdup(filename);
        free(last_init_file);
        last_init_file = copy;
    }

    int pushed = known && init_open_count < INIT_INCLUDE_MAX_DEPTH + 1;
    if (pushed) {
        init_open_files[init_open_count].device = info.st_dev;
        init_open_files[init_open_count].inode = info.st_ino;
        init_open_count++;
    }

    init_line_number = 1;
    size_t at = 0;
    while (at < size) {
        char *line = buffer + at;
        char *newline = static_cast<char *>(memchr(line, '\n', size - at));
        size_t length = newline ? static_cast<size_t>(newline - line) : size - at;
        line[length] = '\0';
        at += length + 1;

        while (*line == ' ' || *line == '\t') line++;
        if (*line != '\0' && *line != '#') qr_parse_and_bind(line);
        init_line_number++;
    }

    if (pushed) init_open_count--;
    free(buffer);
    return 0;
}

int qr_read_init_file(const char *filename)
{
    const char *name = filename;
    if (name == nullptr) name = last_init_file;
    if (name == nullptr) name = getenv("INPUTRC");
    if (name == nullptr || name[0] == '\0') name = "~/.inputrc";
    return read_init_file_named(name, 0);
}

void select_mode_keymap(void)
{
    if (editing_mode == EMACS_EDITING)
        current_keymap = emacs_standard_keymap;
    else if (editing_mode == VI_EDITING)
        current_keymap = vi_insertion_keymap;
}

int cmd_re_read_init_file(int count, int key)
{
    (void)count;
    (void)key;
    int result = qr_read_init_file(nullptr);
    select_mode_keymap();
    return result;
}

// ---- Directives ---------------------------------------------------------------

static int directive_is_blank(int c)
{
    return c == ' ' || c == '\t';
}

// $if: opens a section that is read only when its test holds.
static void directive_if(char *argument)
{
    if (conditional_capacity <= conditional_depth + 1) {
        conditional_capacity += 20;
        conditional_stack = static_cast<unsigned char *>(xrealloc(conditional_stack, conditional_capacity));
    }
    conditional_stack[conditional_depth++] = init_skipping;
    if (init_skipping) return;  // inside a skipped section everything stays skipped

    char *cut = argument;
    while (*cut != '\0' && !directive_is_blank(*cut)) cut++;
    *cut = '\0';

    if (qr_terminal_name != nullptr && compare_prefix_nocase(argument, "term=", 5) == 0) {
        const char *wanted = argument + 5;
        // term=xterm matches a terminal named xterm-color as well.
        size_t base_length = strcspn(qr_terminal_name, "-");
        char *base = xstrndup(qr_terminal_name, base_length);
        int matches = compare_nocase(wanted, qr_terminal_name) == 0 || compare_nocase(wanted, base) == 0;
        free(base);
        init_skipping = !matches;
    } else if (compare_prefix_nocase(argument, "mode=", 5) == 0) {
        const char *value = argument + 5;
        int mode = -1;
        if (compare_nocase(value, "emacs") == 0)
            mode = EMACS_EDITING;
        else if (compare_nocase(value, "vi") == 0)
            mode = VI_EDITING;
        init_skipping = editing_mode != mode;
    } else {
        init_skipping = qr_quorel_name == nullptr || compare_nocase(argument, qr_quorel_name) != 0;
    }
}

// $else: turns the section of the innermost $if round.
static void directive_else(char *argument)
{
    (void)argument;
    if (conditional_depth == 0) {
        init_file_error("$else found without matching $if");
        return;
    }
    // When the text around the $if is skipped, both branches are.
    if (conditional_stack[conditional_depth - 1]) {
        init_skipping = 1;
        return;
    }
    init_skipping = !init_skipping;
}

// $endif: closes the innermost $if.
static void directive_endif(char *argument)
{
    (void)argument;
    if (conditional_depth == 0) {
        init_file_error("$endif without matching $if");
        return;
    }
    init_skipping = conditional_stack[--conditional_depth];
}

// $include: reads another file as if its lines stood here.
static void directive_include(char *argument)
{
    if (init_skipping) return;
    char *newline = strchr(argument, '\n');
    if (newline) *newline = '\0';
    // Too deep a chain of includes is passed over like an unreadable file.
    if (init_include_depth + 1 > INIT_INCLUDE_MAX_DEPTH) return;

    char *saved_file = current_init_file;
    int saved_line = init_line_number;
    int saved_depth = init_include_depth;
    current_init_file = nullptr;  // the saved name stays ours to put back

    read_init_file_named(argument, saved_depth + 1);

    free(current_init_file);
    current_init_file = saved_file;
    init_line_number = saved_line;
    init_include_depth = saved_depth;
}

static const struct {
    const char *name;
    void (*handler)(char *argument);
} parser_directives[] = {
    {"if", directive_if},
    {"endif", directive_endif},
    {"else", directive_else},
    {"include", directive_include},
    {nullptr, nullptr},
};

int handle_parser_directive(char *directive)
{
    char *name = directive;
    while (directive_is_blank(*name)) name++;
    char *argument = name;
    while (*argument != '\0' && !directive_is_blank(*argument)) argument++;
    if (*argument != '\0') *argument++ = '\0';
    while (directive_is_blank(*argument)) argument++;

    for (int i = 0; parser_directives[i].name != nullptr; i++) {
        if (compare_nocase(name, parser_directives[i].name) == 0) {
            parser_directives[i].handler(argument);
            return 0;
        }
    }
    init_file_error("unknown parser directive");
    return 1;
}
