// Fuzzes one line of customisation text as the init file and the host hand
// it over: binding lines, "set" lines and directives.  Every input starts
// from the keymaps and variables as set-up left them (support.h), so
// that a line's effect never depends on the lines before it and memory stays
// bounded however long the run.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bind/bind.h"
#include "core/core.h"
#include "support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_set_up("dumb", 80, 24, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each line starts enabled, as every new line of input does.
    fuzz_reset_editor();

    char *line = static_cast<char *>(malloc(size + 1));
    memcpy(line, data, size);
    line[size] = '\0';
    int result = qr_parse_and_bind(line);
    if (result != 0 && result != 1) abort();
    free(line);

    // Whatever was set, the settings keep their ranges.
    if (bell_style < 0 || bell_style > 2) abort();
    if (qr_completion_query_items < 0) abort();
    if (current_keymap == nullptr) abort();

    fuzz_reset_editor();
    return 0;
}
