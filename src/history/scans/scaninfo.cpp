// SPDX-License-Identifier: MIT
#include "scaninfo.h"

#include <limits>

namespace history {

qint64 ScanInfo::total(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // An overflow needs both numbers of one sign, so the sign of `b` picks the limit.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace history
