// The completion settings a host may read or replace, with their defaults.
#include <string.h>

#include "complete/complete.h"
#include "core/common.h"

qr_completion_generator qr_completion_entry_function = nullptr;
qr_completion_filter_fn qr_ignore_some_completions_function = nullptr;
qr_completion_word_list_fn qr_attempted_completion_function = nullptr;
// Characters that end a word for completion, in the order given.
const char *qr_basic_word_break_characters = " \t\n\"\\'`@$><=;|&{(";
const char *qr_completer_word_break_characters = nullptr;
const char *qr_completer_quote_characters = nullptr;
const char *qr_basic_quote_characters = "\"'";
const char *qr_filename_quote_characters = nullptr;
const char *qr_special_prefixes = nullptr;
qr_directory_hook_fn qr_directory_completion_hook = nullptr;
int qr_filename_completion_desired = 0;
int qr_filename_quoting_desired = 1;
qr_dequoting_fn qr_filename_dequoting_function = nullptr;
qr_char_is_quoted_fn qr_char_is_quoted_p = nullptr;
int qr_attempted_completion_over = 0;
int qr_completion_type = 0;
int qr_completion_append_character = ' ';
int qr_completion_query_items = 100;
int qr_ignore_completion_duplicates = 1;
int qr_inhibit_completion = 0;

// The library's own quoting: see default_filename_quoter in the engine.
qr_quoting_fn qr_filename_quoting_function = default_filename_quoter;
