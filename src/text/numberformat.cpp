#include "numberformat.h"

#include "textops.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace text {

QString zeroPadded(qint64 value, int digits)
{
    const bool negative = value < 0;
    // The magnitude as unsigned, so the lowest 64-bit value does not overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString s = QString::number(magnitude);
    if (s.size() < digits)
        s.prepend(QString(digits - s.size(), u'0'));
    if (negative)
        s.prepend(u'-');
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
    QString digits;
    digits.reserve(t.size());
    for (QChar c : t) {
        if (c != u',')
            digits.append(c);
    }
    // Leading zeros beyond the fill are dropped, as for any number ("00012" is 12).
    qsizetype nonZero = 0;
    while (nonZero < digits.size() - 1 && digits[nonZero] == u'0')
        ++nonZero;
    digits.remove(0, nonZero);
    if (digits.size() < 4)
        digits.prepend(QString(4 - digits.size(), u'0'));
    return digits;
}

QString percentPattern(double a, double b)
{
    const double r = (a / b) * 100.0;
    if (!std::isfinite(r))
        return std::isnan(r) ? QStringLiteral("0.00%") : (r > 0 ? QStringLiteral("inf%") : QStringLiteral("-inf%"));
    char buf[512];
    // A value lies exactly halfway between two hundredths only when it is an odd multiple of 1/8
    // (x.125, x.375, x.625, x.875): those are the only binary fractions that end in a decimal 5 at the
    // third place. printf rounds them to even; this pattern rounds them away from zero. Every other
    // value printf rounds correctly from its exact binary value.
    const double eighths = r * 8.0;
    const bool tie = std::fabs(r) < 1e15 && eighths == std::floor(eighths) && std::fmod(std::fabs(eighths), 2.0) == 1.0;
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

double leadingNumber(QStringView s)
{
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
