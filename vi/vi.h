// The vi editing style: modes, repetition, marks, motions and operators.
#ifndef QUOREL_VI_VI_H
#define QUOREL_VI_VI_H

#include "core/common.h"

void vi_reset_marks(void);
void vi_keep_point_off_end(void);
int vi_is_text_command(int key);
void vi_remember_command(int key, int count, int sign);
void vi_finish_insertion(void);
void vi_reset_redo(void);

#endif
