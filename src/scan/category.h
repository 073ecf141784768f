// SPDX-License-Identifier: MIT
#pragma once

// The categories belong to the site now; this name stays until every include says "site/category.h".
#include "site/category.h"
