// SPDX-License-Identifier: MIT
// The "0000" pattern, the cell reading and the "#0.00%" pattern. The percentage must be what printf
// writes from the exact value, ties (odd multiples of 1/8) away from zero.
#include "fuzzsupport.h"

#include "text/numberformat.h"
#include "text/textops.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= 16) {
        double a, b;
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + 8, 8);
        FUZZ_CHECK(text::percentPattern(a, b) == text::percentPatternByPrintf(a, b));
        // The same bits as counts, the way the finishing pass calls it.
        qint64 ca, cb;
        std::memcpy(&ca, data, 8);
        std::memcpy(&cb, data + 8, 8);
        ca %= 1000000000;
        cb = cb % 1000000000;
        if (cb != 0)
            FUZZ_CHECK(text::percentPattern(double(ca), double(cb))
                == text::percentPatternByPrintf(double(ca), double(cb)));
    }
    const QString cell = fuzz::utf8(data, size);
    const QString pattern = text::countPattern(cell);
    if (pattern != cell) { // a count: four digits at least, nothing else
        FUZZ_CHECK(pattern.size() >= 4);
        for (const QChar c : pattern)
            FUZZ_CHECK(c >= u'0' && c <= u'9');
    }
    (void)text::leadingNumber(cell);
    (void)text::leadingCount(cell);
    if (size >= 8) {
        qint64 v;
        std::memcpy(&v, data, 8);
        const QString padded = text::zeroPadded(v, int(data[0] % 8));
        FUZZ_CHECK(padded.toLongLong() == v);
    }
    return 0;
}
