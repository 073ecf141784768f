// SPDX-License-Identifier: MIT
#include "numberformat.h"

#include "textops.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace text {

namespace {

// Writes the decimal digits of `v` so that they end just before `end`; returns where they begin.
char16_t *digitsBefore(char16_t *end, quint64 v)
{
    do {
        *--end = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

} // namespace

QString zeroPadded(qint64 value, int digits)
{
    const bool negative = value < 0;
    // The magnitude as unsigned, so the lowest 64-bit value does not overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    char16_t buf[24];
    char16_t *const end = buf + 24;
    const char16_t *begin = digitsBefore(end, magnitude);
    const qsizetype length = end - begin;
    const qsizetype fill = digits > length ? digits - length : 0;
    // One allocation: sign, zeros, digits.
    QString s(qsizetype(negative) + fill + length, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(s.data());
    if (negative)
        *o++ = u'-';
    o = std::fill_n(o, fill, u'0');
    std::copy(begin, static_cast<const char16_t *>(end), o);
    return s;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// True for "123", "1,234", "12,345,678": digits, optionally grouped by single commas into groups of
// three after the first group of one to three digits.
bool isPlainCount(QStringView s)
{
    if (s.isEmpty())
        return false;
    const qsizetype firstComma = s.indexOf(u',');
    if (firstComma < 0) {
        for (QChar c : s) {
            if (!isAsciiDigit(c))
                return false;
        }
        return true;
    }
    if (firstComma < 1 || firstComma > 3)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool commaPlace = i >= firstComma && (i - firstComma) % 4 == 0;
        if (commaPlace ? s[i] != u',' : !isAsciiDigit(s[i]))
            return false;
    }
    return (s.size() - firstComma) % 4 == 0; // the last group has three digits
}

} // namespace

QString countPattern(QStringView countText)
{
    const QStringView t = trimSpaces(countText);
    if (!isPlainCount(t))
        return countText.toString();
    // The digits without the commas and without leading zeros beyond the fill, as for any number
    // ("00012" is 12): at most one allocation.
    const char16_t *in = reinterpret_cast<const char16_t *>(t.utf16());
    qsizetype digitCount = 0;
    for (qsizetype i = 0; i < t.size(); ++i)
        digitCount += in[i] != u',';
    qsizetype skipZeros = 0; // leading zeros dropped, keeping the last digit
    {
        qsizetype seen = 0;
        for (qsizetype i = 0; i < t.size() && seen < digitCount - 1; ++i) {
            if (in[i] == u',')
                continue;
            if (in[i] != u'0')
                break;
            ++skipZeros;
            ++seen;
        }
    }
    const qsizetype kept = digitCount - skipZeros;
    const qsizetype fill = kept < 4 ? 4 - kept : 0;
    QString out(fill + kept, Qt::Uninitialized);
    char16_t *o = std::fill_n(reinterpret_cast<char16_t *>(out.data()), fill, u'0');
    qsizetype toSkip = skipZeros;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (in[i] == u',')
            continue;
        if (toSkip > 0) {
            --toSkip;
            continue;
        }
        *o++ = in[i];
    }
    return out;
}

namespace {

// The number of hundredths |r| rounds to, half away from zero, read from the exact binary value of r;
// for |r| < kFastLimit. r * 100 is p + e exactly (e from a fused multiply-add), p's fraction and its
// distance to one half are exact, so comparing that distance with -e decides without any rounding.
constexpr double kFastLimit = 1e12;

quint64 roundedHundredths(double magnitude)
{
    const double p = magnitude * 100.0;
    const double e = std::fma(magnitude, 100.0, -p);
    if (p < 0.25)
        return 0; // |e| is far below the quarter that separates p from one half
    const double f = std::floor(p);
    const double d = (p - f) - 0.5; // both steps exact for 0.25 <= p < 2^52
    const quint64 n = quint64(f);
    return (d > -e || d == -e) ? n + 1 : n; // above one half, or exactly one half: away from zero
}

QString percentFast(double r)
{
    const quint64 cents = roundedHundredths(std::fabs(r));
    char16_t buf[32];
    char16_t *const end = buf + 32;
    char16_t *b = end;
    *--b = u'%';
    *--b = char16_t(u'0' + cents % 10);
    *--b = char16_t(u'0' + cents / 10 % 10);
    *--b = u'.';
    b = digitsBefore(b, cents / 100);
    if (r < 0 && cents != 0) // a negative value that rounds to zero is written "0.00"
        *--b = u'-';
    return QString(reinterpret_cast<const QChar *>(b), end - b);
}

} // namespace

QString percentPattern(double a, double b)
{
    const double r = (a / b) * 100.0;
    if (std::isfinite(r) && std::fabs(r) < kFastLimit)
        return percentFast(r);
    return percentPatternByPrintf(a, b);
}

QString percentPatternByPrintf(double a, double b)
{
    const double r = (a / b) * 100.0;
    if (!std::isfinite(r))
        return std::isnan(r) ? QStringLiteral("0.00%")
                             : (r > 0 ? QStringLiteral("inf%") : QStringLiteral("-inf%"));
    char buf[512];
    // A value lies exactly halfway between two hundredths only when it is an odd multiple of 1/8
    // (x.125, x.375, x.625, x.875): those are the only binary fractions that end in a decimal 5 at the
    // third place. printf rounds them to even; this pattern rounds them away from zero. Every other
    // value printf rounds correctly from its exact binary value.
    const double eighths = r * 8.0;
    const bool tie
        = std::fabs(r) < 1e15 && eighths == std::floor(eighths) && std::fmod(std::fabs(eighths), 2.0) == 1.0;
    if (tie) {
        const double cents = std::floor(std::fabs(r) * 100.0) + 1.0; // exact: |r| * 100 is k + 0.5
        const qint64 c = qint64(cents);
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", r < 0 ? "-" : "", static_cast<long long>(c / 100),
            static_cast<long long>(c % 100));
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", r);
    }
    QString s = QString::fromLatin1(buf);
    if (s == u"-0.00")
        s = QStringLiteral("0.00");
    s.append(u'%');
    return s;
}

namespace {

// A short text of ASCII digits only (no sign, no blanks): its value, exact below 2^53.
bool digitsOnlyValue(QStringView s, double &value)
{
    if (s.isEmpty() || s.size() > 15)
        return false;
    quint64 v = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
    }
    value = double(v);
    return true;
}

} // namespace

double leadingNumber(QStringView s)
{
    double fast = 0.0;
    if (digitsOnlyValue(s, fast))
        return fast;
    std::string num;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n'))
            ++i;
    };
    auto digitsInto = [&](std::string &out) {
        qsizetype count = 0;
        for (;;) {
            skipBlanks();
            if (i < n && isAsciiDigit(s[i])) {
                out.push_back(char(s[i].unicode()));
                ++i;
                ++count;
            } else {
                return count;
            }
        }
    };

    skipBlanks();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    qsizetype mantissaDigits = digitsInto(num);
    skipBlanks();
    if (i < n && s[i] == u'.') {
        const qsizetype save = i;
        ++i;
        std::string frac = ".";
        const qsizetype fracDigits = digitsInto(frac);
        if (fracDigits > 0 || mantissaDigits > 0) {
            num += frac;
            mantissaDigits += fracDigits;
        } else {
            i = save;
        }
    }
    if (mantissaDigits == 0)
        return 0.0;
    skipBlanks();
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        const qsizetype save = i;
        ++i;
        skipBlanks();
        std::string exp = "e";
        if (i < n && (s[i] == u'+' || s[i] == u'-')) {
            exp.push_back(char(s[i].unicode()));
            ++i;
        }
        if (digitsInto(exp) > 0)
            num += exp;
        else
            i = save;
    }
    double value = 0.0;
    const auto res = std::from_chars(num.data(), num.data() + num.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the exponent's sign tells which.
        const auto e = num.find('e');
        const bool tiny = e != std::string::npos && num.size() > e + 1 && num[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

qint64 leadingCount(QStringView s)
{
    const double v = std::nearbyint(leadingNumber(s)); // the default rounding: halves to even
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

} // namespace text
