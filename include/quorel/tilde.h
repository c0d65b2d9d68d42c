/*
 * The tilde family of the qrhistlb library: expansion of "~" and "~user"
 * words to home directories.  Compiles as C99 and as C++.
 */
#ifndef QUOREL_TILDE_H
#define QUOREL_TILDE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Hooks take a user name and return a newly allocated directory or null. */
typedef char *(*tilde_hook_fn)(char *user_name);

extern tilde_hook_fn tilde_expansion_preexpansion_hook;
extern tilde_hook_fn tilde_expansion_failure_hook;
extern char **tilde_additional_prefixes;
extern char **tilde_additional_suffixes;

char *tilde_expand(const char *text);
char *tilde_expand_word(const char *word);

#ifdef __cplusplus
}
#endif

#endif /* QUOREL_TILDE_H */
