// SPDX-License-Identifier: MIT
// The "0000" pattern, the cell reading and the "#0.00%" pattern. The percentage must be what printf
// writes from the exact value, ties (odd multiples of 1/8) away from zero.
#include "fuzzsupport.h"

#include "text/numberformat.h"
#include "text/textops.h"

#include <cmath>
#include <cstring>

namespace {

QString printfPercent(double a, double b)
{
    const double r = (a / b) * 100.0;
    if (!std::isfinite(r))
        return std::isnan(r) ? QStringLiteral("0.00%")
                             : (r > 0 ? QStringLiteral("inf%") : QStringLiteral("-inf%"));
    char buf[512];
    const double eighths = r * 8.0;
    const bool tie
        = std::fabs(r) < 1e15 && eighths == std::floor(eighths) && std::fmod(std::fabs(eighths), 2.0) == 1.0;
    if (tie) {
        const long long c = (long long)(std::floor(std::fabs(r) * 100.0) + 1.0);
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", r < 0 ? "-" : "", c / 100, c % 100);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", r);
    }
    QString s = QString::fromLatin1(buf);
    if (s == u"-0.00")
        s = QStringLiteral("0.00");
    return s + u'%';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= 16) {
        double a, b;
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + 8, 8);
        FUZZ_CHECK(text::percentPattern(a, b) == printfPercent(a, b));
        // The same bits as counts, the way the finishing pass calls it.
        qint64 ca, cb;
        std::memcpy(&ca, data, 8);
        std::memcpy(&cb, data + 8, 8);
        ca %= 1000000000;
        cb = cb % 1000000000;
        if (cb != 0)
            FUZZ_CHECK(text::percentPattern(double(ca), double(cb)) == printfPercent(double(ca), double(cb)));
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
