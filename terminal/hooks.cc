// The table through which the terminal layer tells the editor above it what
// it found and what it needs done, without naming it.
#include "terminal/terminal.h"

static terminal_hooks installed_hooks = {};

// Installs the editor's table; a null table removes it.
void terminal_install_hooks(const terminal_hooks *hooks)
{
    if (hooks == nullptr)
        installed_hooks = terminal_hooks{};
    else
        installed_hooks = *hooks;
}

// The table in force, never null.
const terminal_hooks *terminal_installed_hooks(void)
{
    return &installed_hooks;
}

// The line's stream when the editor has one, else the host's, else standard
// output, so that output before the first line has somewhere to go.
FILE *terminal_output_stream(void)
{
    if (installed_hooks.output_stream != nullptr && *installed_hooks.output_stream != nullptr)
        return *installed_hooks.output_stream;
    if (qr_outstream != nullptr) return qr_outstream;
    return stdout;
}
