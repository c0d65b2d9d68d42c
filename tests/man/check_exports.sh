#!/bin/sh
# Every name in exports.list must be documented in the page for the header
# that declares it: once in the page's SYNOPSIS and again in its text.
#   check_exports.sh SOURCE_DIR MANDIR
set -u
src=$1
mandir=$2

for page in quorel.3 quorel_history.3 quorel_tilde.3; do
    [ -f "$mandir/$page" ] || { echo "$mandir/$page is missing" >&2; exit 1; }
done

# One pass over everything: the headers say where each name is declared,
# the pages which words stand in their SYNOPSIS and which in the text after
# it, and exports.list (read last) which names must be there.
awk '
    function base(path) { sub(/.*\//, "", path); return path }
    # The words of a line; roff font escapes are dropped first so that
    # \fBname\fP counts as the word "name".
    function words_of(line, out) {
        gsub(/\\f(\[[^]]*\]|\(..|.)/, " ", line)
        return split(line, out, /[^A-Za-z0-9_]+/)
    }
    FNR == 1 { file = base(FILENAME); synopsis = 0; seen = 0; after = 0 }

    file ~ /\.h$/ {
        n = words_of($0, w)
        for (i = 1; i <= n; i++)
            if (w[i] != "" && !((w[i], file) in declared)) {
                declared[w[i], file] = 1
                headers[w[i]] = headers[w[i]] " " file
                header_count[w[i]]++
            }
        next
    }
    file ~ /\.3$/ {
        if ($0 ~ /^\.SH/) {
            synopsis = ($0 ~ /^\.SH +"?SYNOPSIS/)
            if (!synopsis && seen) after = 1
            if (synopsis) seen = 1
            next
        }
        if (!synopsis && !after) next
        n = words_of($0, w)
        for (i = 1; i <= n; i++)
            if (synopsis) in_synopsis[file, w[i]] = 1; else in_text[file, w[i]] = 1
        next
    }
    file == "exports.list" && !/^#/ && NF >= 2 { names[++count] = $2 }

    END {
        page["quorel.h"] = "quorel.3"
        page["history.h"] = "quorel_history.3"
        page["tilde.h"] = "quorel_tilde.3"
        if (count == 0) { print "no names in exports.list" > "/dev/stderr"; exit 1 }
        status = 0
        for (k = 1; k <= count; k++) {
            name = names[k]
            if (header_count[name] != 1) {
                printf "%s: declared in %d public headers:%s\n", name, header_count[name], headers[name] > "/dev/stderr"
                status = 1
                continue
            }
            header = substr(headers[name], 2)
            if (!(header in page)) {
                printf "%s: no page is assigned to %s\n", name, header > "/dev/stderr"
                status = 1
                continue
            }
            p = page[header]
            if (!((p, name) in in_synopsis)) {
                printf "%s (%s): not in the SYNOPSIS of %s\n", name, header, p > "/dev/stderr"
                status = 1
            }
            if (!((p, name) in in_text)) {
                printf "%s (%s): not described in %s after its SYNOPSIS\n", name, header, p > "/dev/stderr"
                status = 1
            }
        }
        if (status == 0) printf "%d exported names documented\n", count
        exit status
    }
' "$src"/include/quorel/*.h "$mandir"/quorel.3 "$mandir"/quorel_history.3 "$mandir"/quorel_tilde.3 "$src/exports.list"
