// SPDX-License-Identifier: MIT
#pragma once
// Where the callers outside the history have always found it: the check lives with the store.
#include "history/store/historyversion.h"
