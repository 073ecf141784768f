// SPDX-License-Identifier: MIT
#include "pageestimate.h"

#include "text/numberformat.h"

#include <QString>

// Divides the total by the works on the first page, rounding up: "1,234" at 100 a page gives (1234
// + 99) / 100 = 13.
qsizetype expectedPageCount(QStringView totalNumber, qsizetype worksOnFirstPage, bool hasNextLink)
{
    if (!hasNextLink)
        return 1;
    const qint64 works = text::leadingCount(totalNumber.toString().remove(u','));
    if (worksOnFirstPage <= 0 || works <= 0)
        return 0;
    return qsizetype((works + worksOnFirstPage - 1) / worksOnFirstPage);
}
