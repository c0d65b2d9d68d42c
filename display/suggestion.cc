// The text shown after the line's end: kept here, apart from the line, so
// that nothing the commands or undo see can contain it.
#include <string.h>

#include "display/display.h"

static char *suggestion_text = nullptr;
static int suggestion_capacity = 0;
static int suggestion_length = 0;

void display_set_suggestion(const char *text, int length)
{
    if (text == nullptr || length <= 0) {
        suggestion_length = 0;
        return;
    }
    if (length + 1 > suggestion_capacity) {
        suggestion_text = static_cast<char *>(xrealloc(suggestion_text, static_cast<size_t>(length) + 1));
        suggestion_capacity = length + 1;
    }
    memcpy(suggestion_text, text, static_cast<size_t>(length));
    suggestion_text[length] = '\0';
    suggestion_length = length;
}

const char *display_suggestion(int *length)
{
    *length = suggestion_length;
    return suggestion_length > 0 ? suggestion_text : nullptr;
}
