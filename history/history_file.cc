// The history file: one entry per line, each ended by a newline, no header
// and no escaping.  Reading adds the file's lines to the list; writing and
// truncating replace the file as a whole through a temporary file renamed
// over it, so that a full disk, a size limit or a crash part way leaves the
// old file as it was instead of an empty or half-written one.  Where a new
// file would lose something (a hard link, an owner) the file is rewritten
// in place instead, and devices such as /dev/null are written through.
#include "history/history.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tilde/tilde.h"

// Symbolic links followed at most when looking for the file behind a name.
static const int history_link_depth = 40;

// A file name with how it was found: a name in the current directory that
// stands in for a missing home directory may be a link or a file that
// someone else planted there, and is used only when it is neither.
struct history_file {
    char *name;
    int untrusted;
};

// Returns the file to use: the caller's name, else $HOME/.history, else the
// password database's home directory, else ./.history (untrusted).
static history_file history_file_name(const char *filename)
{
    history_file file = {nullptr, 0};
    file.name = history_filename(filename, &file.untrusted);
    return file;
}

// The name behind history_file_name; newly allocated.
char *history_filename(const char *filename, int *untrusted)
{
    *untrusted = 0;
    if (filename != nullptr) return xstrdup(filename);
    const char *home = lookup_environment("HOME");
    if (home == nullptr || home[0] == '\0') home = current_user_home();
    if (home == nullptr || home[0] == '\0') {
        *untrusted = 1;
        return xstrdup("./.history");
    }
    size_t length = strlen(home);
    char *name = static_cast<char *>(xmalloc(length + sizeof "/.history"));
    memcpy(name, home, length);
    memcpy(name + length, "/.history", sizeof "/.history");
    return name;
}

// Opens the file with flags, refusing an untrusted name that is a link
// (ELOOP) or belongs to another user (EPERM).  Returns the descriptor, or -1
// with *error set.
static int history_open(const history_file &file, int flags, int *error)
{
    if (file.untrusted) flags |= O_NOFOLLOW;
    int fd = open(file.name, flags | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (file.untrusted) {
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
            *error = EPERM;
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Whether st describes the null device, which hosts name to keep no
// history: it reads as an empty file.
static int history_is_null_device(const struct stat &st)
{
    struct stat null_st;
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) &&
           null_st.st_rdev == st.st_rdev;
}

// Opens the file for reading and finds its size, refusing what is not a
// regular file (a directory, a device or a pipe that may never end; the
// null device reads as empty) and a size that no buffer can hold.  Returns 0 with *fd and *size set, or an errno value.
static int history_open_for_reading(const history_file &file, int *fd, size_t *size)
{
    int error = 0;
    // Non-blocking, so that a pipe put in the file's place cannot hang the
    // host; it is refused below as not a regular file.
    *fd = history_open(file, O_RDONLY | O_NONBLOCK, &error);
    if (*fd < 0) return error;

    struct stat st;
    if (fstat(*fd, &st) != 0) error = errno;
    else if (history_is_null_device(st)) st.st_size = 0;
    else if (!S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (st.st_size < 0 || static_cast<uintmax_t>(st.st_size) >= SIZE_MAX ||
             static_cast<uintmax_t>(st.st_size) > static_cast<uintmax_t>(SSIZE_MAX))
        error = EFBIG;
    if (error != 0) {
        close(*fd);
        *fd = -1;
        return error;
    }
    *size = static_cast<size_t>(st.st_size);
    return 0;
}

// Reads into buffer until count bytes have arrived or the file ends,
// retrying interrupted calls.  Returns 0 with *got set, or an errno value.
static int history_read_some(int fd, char *buffer, size_t count, size_t *got)
{
    *got = 0;
    while (*got < count) {
        ssize_t n = read(fd, buffer + *got, count - *got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        *got += static_cast<size_t>(n);
    }
    return 0;
}

// Reads the whole file into a newly allocated buffer (*data, *size bytes
// and a NUL after them).  Reads go on until the size found at the start
// has arrived or the file ends, so a file that shrinks meanwhile gives what
// it holds.  Returns 0 or an errno value; on failure nothing is allocated.
static int history_read_file(const history_file &file, char **data, size_t *size)
{
    *data = nullptr;
    *size = 0;
    int fd = -1;
    size_t want = 0;
    int error = history_open_for_reading(file, &fd, &want);
    if (error != 0) return error;
    char *buffer = static_cast<char *>(xmalloc(want + 1));
    size_t got = 0;
    error = history_read_some(fd, buffer, want, &got);
    close(fd);
    if (error != 0) {
        free(buffer);
        return error;
    }
    buffer[got] = '\0';
    *data = buffer;
    *size = got;
    return 0;
}

// Writes all count bytes, going on after short writes and interrupted
// calls.  Returns 0 or an errno value (EIO when a write wrote nothing).
static int history_write_all(int fd, const char *data, size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

// Returns a newly allocated name for the file that name finally refers to,
// following symbolic links (a missing file is its own target), or null with
// *error set when the links go round.
static char *history_link_target(const char *name, int *error)
{
    char *path = xstrdup(name);
    for (int depth = 0; depth < history_link_depth; depth++) {
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;

        size_t room = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256;
        char *target = nullptr;
        ssize_t length;
        for (;;) {
            target = static_cast<char *>(xrealloc(target, room));
            length = readlink(path, target, room);
            if (length < 0 || static_cast<size_t>(length) < room) break;
            room *= 2;
        }
        if (length < 0) {
            // Gone or changed under us: use the name as it stands.
            free(target);
            return path;
        }
        target[length] = '\0';
        if (target[0] == '/') {
            free(path);
            path = target;
            continue;
        }
        // A relative link is relative to the directory holding the link.
        const char *slash = strrchr(path, '/');
        if (slash == nullptr) {
            free(path);
            path = target;
            continue;
        }
        size_t dir_length = static_cast<size_t>(slash - path) + 1;
        char *joined = static_cast<char *>(xmalloc(dir_length + static_cast<size_t>(length) + 1));
        memcpy(joined, path, dir_length);
        memcpy(joined + dir_length, target, static_cast<size_t>(length) + 1);
        free(target);
        free(path);
        path = joined;
    }
    free(path);
    *error = ELOOP;
    return nullptr;
}

// What a write puts in the file: a block of bytes, or the newest entries
// of the list, each followed by a newline.
struct history_text {
    const char *data;  // the block; null for the list's entries
    size_t size;       // the block's size
    int first;         // the entries from this index to the newest
};

// The newest count entries of the list (all of them when count is larger,
// none when it is 0 or less), as a text to write.
static history_text history_entries_text(int count)
{
    if (history_array == nullptr || count < 0) count = 0;
    if (count > history_length) count = history_length;
    history_text text = {nullptr, 0, history_length - count};
    return text;
}

// The text of entry i of the list; a missing entry or text counts as empty.
static const char *history_entry_text(int i)
{
    const history_entry *entry = history_array[i];
    return entry != nullptr && entry->line != nullptr ? entry->line : "";
}

// The number of bytes the text takes in the file.
static size_t history_text_size(const history_text &text)
{
    if (text.data != nullptr) return text.size;
    size_t total = 0;
    for (int i = text.first; i < history_length; i++) total += strlen(history_entry_text(i)) + 1;
    return total;
}

// The list's entries are written through a buffer of this size, so that
// saving a long history costs no more memory than a short one.
static const size_t history_write_chunk = static_cast<size_t>(128) << 10;

// Writes the text to fd from its current offset.  Returns 0 or an errno
// value.
static int history_write_text(int fd, const history_text &text)
{
    if (text.data != nullptr) return history_write_all(fd, text.data, text.size);
    char *buffer = static_cast<char *>(xmalloc(history_write_chunk));
    size_t filled = 0;
    int error = 0;
    for (int i = text.first; i < history_length && error == 0; i++) {
        const char *line = history_entry_text(i);
        size_t length = strlen(line);
        if (filled + length + 1 > history_write_chunk) {
            error = history_write_all(fd, buffer, filled);
            filled = 0;
            if (error != 0) break;
            if (length + 1 > history_write_chunk) {
                // A line longer than the buffer goes out as it stands.
                error = history_write_all(fd, line, length);
                buffer[filled++] = '\n';
                continue;
            }
        }
        memcpy(buffer + filled, line, length);
        filled += length;
        buffer[filled++] = '\n';
    }
    if (error == 0 && filled > 0) error = history_write_all(fd, buffer, filled);
    free(buffer);
    return error;
}

// Writes the text through a character device or a named pipe as it stands:
// there is no file to replace, and nothing to sync.  The open does not wait
// for a reader (a pipe nobody reads gives ENXIO); the writes then wait for
// the reader as any writer's would.
static int history_write_device(const char *target, const history_text &text)
{
    int fd = open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int error = history_write_text(fd, text);
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

// Rewrites the regular file target where it stands, for when a new file
// cannot take its place.  A longer text first reserves the room it needs, so
// that a full disk or a size limit fails before anything is overwritten and
// the file is left as it was; any later failure is reported.
static int history_write_in_place(const char *target, const history_text &text)
{
    int fd = open(target, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    struct stat st;
    size_t size = history_text_size(text);
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;  // replaced by something else meanwhile
    } else if (static_cast<uintmax_t>(size) > static_cast<uintmax_t>(INTMAX_MAX) ||
               static_cast<off_t>(size) < 0) {
        error = EFBIG;
    } else if (static_cast<off_t>(size) > st.st_size) {
        do error = posix_fallocate(fd, st.st_size, static_cast<off_t>(size) - st.st_size);
        while (error == EINTR);
        if (error != 0) (void)!ftruncate(fd, st.st_size);
    }
    if (error == 0) error = history_write_text(fd, text);
    if (error == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

// The name of a new temporary file beside target, to be filled in by
// mkostemp: ".NAME.tmp-XXXXXX" in the same directory, hidden and
// recognisably the history file's.  A save cut short (kill -9, a crash)
// leaves it behind; nothing removes such files later, since another process
// may be writing one at that moment.  Newly allocated.
static char *history_temporary_name(const char *target)
{
    static const char suffix[] = ".tmp-XXXXXX";
    // A file name may take this many bytes; the name's copy is cut to fit.
    static const size_t name_max = 255;
    const char *slash = strrchr(target, '/');
    size_t dir_length = slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0;
    const char *base = target + dir_length;
    size_t base_length = strlen(base);
    size_t room = name_max - 1 - (sizeof suffix - 1);
    if (base_length > room) base_length = room;
    char *temp = static_cast<char *>(xmalloc(dir_length + 1 + base_length + sizeof suffix));
    memcpy(temp, target, dir_length);
    temp[dir_length] = '.';
    memcpy(temp + dir_length + 1, base, base_length);
    memcpy(temp + dir_length + 1 + base_length, suffix, sizeof suffix);
    return temp;
}

// Replaces target by a new file holding the text: created exclusively
// beside it (mode 0600), written in full, synced and closed, then renamed
// over it, so that a failure or a crash part way leaves the old file whole.
// An existing file (old, else null) passes its permission bits, owner and
// group on to the new one.  Where that cannot be done safely (the directory
// is not writable, the owner or group cannot be given, the rename is
// refused) nothing has changed and *fallback is set instead.  Returns 0 or
// an errno value; the temporary file never outlives a failure.
static int history_write_through_temp(const char *target, const struct stat *old, const history_text &text,
                                      int *fallback)
{
    *fallback = 0;
    char *temp = history_temporary_name(target);
    int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        free(temp);
        *fallback = old != nullptr;
        return error;
    }

    int error = 0;
    if (old != nullptr) {
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0)
            *fallback = 1;
        else if (fchmod(fd, old->st_mode & 07777) != 0)
            error = errno;
    }
    if (*fallback == 0) {
        if (error == 0) error = history_write_text(fd, text);
        if (error == 0 && fsync(fd) != 0) error = errno;
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (*fallback == 0 && error == 0 && rename(temp, target) != 0) {
        error = errno;
        // A file that is a mount point of its own, or that a sticky
        // directory keeps its owner's, can still be written where it is.
        if (old != nullptr && (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES)) *fallback = 1;
    }
    if (*fallback != 0 || error != 0) unlink(temp);
    free(temp);
    return error;
}

// Replaces the contents of the file by the text.  A regular file is
// replaced through a temporary file renamed over it wherever that keeps
// everything users rely on, and rewritten in place where it would not (a
// second hard link, a directory the user may not write, an owner or group
// that cannot be kept).  Character devices and named pipes are written
// through; /dev/null thus keeps nothing.  A link stays a link (its target
// is written).  Returns 0 or an errno value.
static int history_replace_file(const history_file &file, const history_text &text)
{
    int error = 0;
    if (file.untrusted) {
        struct stat st;
        if (lstat(file.name, &st) == 0) {
            if (S_ISLNK(st.st_mode)) return ELOOP;
            if (st.st_uid != geteuid()) return EPERM;
        }
    }
    char *target = history_link_target(file.name, &error);
    if (target == nullptr) return error;

    struct stat old_st;
    int exists = stat(target, &old_st) == 0;
    if (!exists && errno != ENOENT) {
        error = errno;
    } else if (exists && S_ISDIR(old_st.st_mode)) {
        error = EISDIR;
    } else if (exists && (S_ISCHR(old_st.st_mode) || S_ISFIFO(old_st.st_mode))) {
        error = history_write_device(target, text);
    } else if (exists && !S_ISREG(old_st.st_mode)) {
        error = EINVAL;
    } else if (exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
        // A file its owner made read-only is not replaced behind its back.
        error = errno;
    } else if (exists && old_st.st_nlink > 1) {
        error = history_write_in_place(target, text);
    } else {
        int fallback = 0;
        error = history_write_through_temp(target, exists ? &old_st : nullptr, text, &fallback);
        if (fallback) error = history_write_in_place(target, text);
    }
    free(target);
    return error;
}

// Reading goes through a buffer of this size (larger only for a longer
// line), so that a big file costs the memory of its entries and no more.
static const size_t history_read_chunk = static_cast<size_t>(256) << 10;

// Adds the lines numbered from to to - 1 (0-based, empty lines counted but
// not added; no limit when to is negative) of the file to the list.  A last
// line without a newline is not read.  Returns 0 or an errno value; after a
// failed read the entries this call added are taken out again.
int read_history_range(const char *filename, int from, int to)
{
    history_file file = history_file_name(filename);
    int fd = -1;
    size_t size = 0;
    int error = history_open_for_reading(file, &fd, &size);
    free(file.name);
    if (error != 0) return error;

    const int length_before = history_length;
    size_t room = (size < history_read_chunk ? size : history_read_chunk) + 1;
    char *buffer = static_cast<char *>(xmalloc(room));
    size_t filled = 0;      // bytes in the buffer, a partial line first
    size_t total = 0;       // bytes read from the file
    long long number = 0;   // line number of the first line in the buffer
    int done = 0;
    while (!done && total < size) {
        if (filled + 1 == room) {
            // One line fills the whole buffer: make it bigger.
            room = room * 2 - 1;
            buffer = static_cast<char *>(xrealloc(buffer, room));
        }
        size_t want = room - 1 - filled;
        if (want > size - total) want = size - total;
        size_t got = 0;
        error = history_read_some(fd, buffer + filled, want, &got);
        if (error != 0) break;
        if (got == 0) break;  // the file shrank: use what it held
        total += got;
        filled += got;

        const char *line = buffer;
        const char *end = buffer + filled;
        if (number >= from) {
            // Size the array for this chunk's lines at once.
            long long count = 0;
            for (const char *p = line; (p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p))));
                 p++)
                count++;
            if (to >= 0 && count > static_cast<long long>(to) - number) count = static_cast<long long>(to) - number;
            history_reserve(count > INT_MAX ? INT_MAX : static_cast<int>(count));
        }
        while (line < end) {
            if (to >= 0 && number >= to) {
                done = 1;
                break;
            }
            const char *newline = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
            if (newline == nullptr) break;
            if (number >= from) {
                // A NUL inside the line ends its text there, as for any C
                // string; a line whose text is thus empty is skipped like an
                // empty line, so that what is written back reads back the
                // same.
                size_t length = static_cast<size_t>(newline - line);
                const char *nul = static_cast<const char *>(memchr(line, '\0', length));
                if (nul != nullptr) length = static_cast<size_t>(nul - line);
                if (length > 0) history_add_text(line, length);
            }
            number++;
            line = newline + 1;
        }
        // Keep the unfinished line for the next read.
        filled = static_cast<size_t>(end - line);
        memmove(buffer, line, filled);
    }
    close(fd);
    free(buffer);

    if (error != 0) {
        while (history_length > length_before) {
            history_entry *entry = remove_history(history_length - 1);
            free(entry->line);
            free(entry);
        }
    }
    return error;
}

// Adds every line of the file to the list.  Returns 0 or an errno value.
int read_history(const char *filename)
{
    return read_history_range(filename, 0, -1);
}

// Replaces the file's contents by every entry of the list.  Returns 0 or
// an errno value; on failure the file is as it was.
int write_history(const char *filename)
{
    history_file file = history_file_name(filename);
    int error = history_replace_file(file, history_entries_text(history_length));
    free(file.name);
    return error;
}

// Appends the newest count entries to an existing file.  Returns 0 or an
// errno value (a missing file is not created).  An append that fails part
// way cuts a regular file back to its size before, so the next append does
// not start in the middle of a torn entry.
int append_history(int count, const char *filename)
{
    history_file file = history_file_name(filename);
    int error = 0;
    // Not waiting for the reader of a named pipe that has none.
    int fd = history_open(file, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY, &error);
    free(file.name);
    if (fd < 0) return error;
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    struct stat st;
    int regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    error = history_write_text(fd, history_entries_text(count));
    if (error != 0 && regular) (void)!ftruncate(fd, st.st_size);
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

// Cuts the file down to its last lines lines (a final line without a
// newline stays in addition).  Returns 0, also when nothing needed cutting,
// or the errno value of a failure, the file then being as it was.
int history_truncate_file(const char *filename, int lines)
{
    history_file file = history_file_name(filename);
    char *data = nullptr;
    size_t size = 0;
    int error = history_read_file(file, &data, &size);
    // A file that is not there has nothing to cut.
    if (error == ENOENT) error = 0;
    if (error != 0 || size == 0 || lines < 0) {
        free(data);
        free(file.name);
        return error;
    }

    // The (lines + 1)-th newline from the end; offset 0 is never looked at,
    // so a file starting with an empty line keeps it.
    long long wanted = static_cast<long long>(lines) + 1;
    size_t keep_from = 0;
    for (size_t i = size - 1; i > 0; i--) {
        if (data[i] == '\n' && --wanted == 0) {
            keep_from = i + 1;
            break;
        }
    }
    if (keep_from != 0) {
        history_text text = {data + keep_from, size - keep_from, 0};
        error = history_replace_file(file, text);
    }
    free(data);
    free(file.name);
    return error;
}
