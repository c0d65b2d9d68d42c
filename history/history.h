// The history library's internal interface.
#ifndef QUOREL_HISTORY_HISTORY_H
#define QUOREL_HISTORY_HISTORY_H

#include "core/common.h"

#endif
