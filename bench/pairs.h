// SPDX-License-Identifier: MIT
#pragma once
// Figures against an anchor, as every benchmark here prints them: the two run in turns (A B A B ...),
// each pair gives one ratio, and the median of the ratios is the figure, with their spread (the
// lowest and highest) beside it and the machine's load average when they were taken.

#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace bench {

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
    qsizetype count = 0;
};

inline double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

inline Spread spreadOf(const QList<double> &values)
{
    Spread s;
    s.count = values.size();
    if (values.isEmpty())
        return s;
    s.median = medianOf(values);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    s.low = *low;
    s.high = *high;
    return s;
}

// "1.43x [1.38-1.50], 10 pairs"
inline std::string ratioText(const Spread &s)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f], %lld pairs", s.median, s.low, s.high,
        static_cast<long long>(s.count));
    return text;
}

// The one-minute load average, as /proc/loadavg says it; "?" where there is none.
inline std::string loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QByteArray first = f.readLine().split(' ').value(0);
    return first.isEmpty() ? std::string("?") : first.toStdString();
}

// The figures of interleaved runs: each pair's ratio, and the runs' own figures.
struct Pairs
{
    QList<double> ratios;
    QList<double> a;
    QList<double> b;
    bool ok() const { return !ratios.isEmpty(); }
};

// Runs `a` and `b` in turns, `pairs` times, after one of each to warm the caches; each returns the
// figure of its run (a time, a size), or a negative one when it failed (then no ratio is given).
inline Pairs runPairs(int pairs, const std::function<double()> &a, const std::function<double()> &b)
{
    Pairs out;
    if (a() < 0 || b() < 0)
        return out;
    for (int i = 0; i < pairs; ++i) {
        const double x = a();
        const double y = b();
        if (x < 0 || y <= 0)
            return {};
        out.a.append(x);
        out.b.append(y);
        out.ratios.append(x / y);
    }
    return out;
}

} // namespace bench
