// SPDX-License-Identifier: MIT
#include "salesline.h"

namespace earnings {

bool SalesLine::isCancelled() const
{
    constexpr QStringView kCancelled = u"cancelled";
    if (status.size() < kCancelled.size())
        return false;
    // As the report writes it, or as a spreadsheet may have touched it: other capitals, spaces around.
    QStringView s(status);
    while (!s.isEmpty() && s.front() == u' ')
        s = s.sliced(1);
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    return s.compare(kCancelled, Qt::CaseInsensitive) == 0;
}

} // namespace earnings
