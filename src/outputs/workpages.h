// SPDX-License-Identifier: MIT
#pragma once

#include "scan/category.h"

#include <QString>

// The account's listing page that a row's "Page" cell names, in `category`: the prefix of the category's
// list, "?page=", then the cell's text as it stands.
QString listingPageAddress(const QString &siteRoot, Category category, const QString &pageCell);
