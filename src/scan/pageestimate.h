// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

// The listing pages a scan is to expect, from what its first page tells: the account's total of works
// as the page writes it ("1,234"), the works that page listed and whether it links a next page.
// 0 while it cannot be known. Total: every text gives a result.
qsizetype expectedPageCount(QStringView totalNumber, qsizetype worksOnFirstPage, bool hasNextLink);
