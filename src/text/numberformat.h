// SPDX-License-Identifier: MIT
#pragma once

// The number patterns of the stats table and the reading of a number back from a cell.

#include <QString>
#include <QStringView>

namespace text {

// "00000", "000": the number in decimal, zero-filled on the left to at least `digits` digits
// (a minus sign stands before the zeros). More digits are written in full.
QString zeroPadded(qint64 value, int digits);

// "0000" for a count text as the page shows it: ASCII digits, optionally grouped by single commas
// into groups of three after the first group ("1,234"), trimmed of spaces, become that number with at
// least four digits ("7" -> "0007", "1,234" -> "1234"). Any other text is returned unchanged.
QString countPattern(QStringView countText);

// "#0.00%" of a / b: (a / b) * 100 rounded half away from zero to two decimals, '.' as separator,
// no grouping, at least one digit before the point, then "%".
QString percentPattern(double a, double b);
// The same pattern written by printf from the exact binary value, ties (odd multiples of 1/8) away from
// zero: the slow way, which percentPattern() takes for values too large for its own digits, and the
// reference its own digits are checked against.
QString percentPatternByPrintf(double a, double b);

// The number a cell's text begins with: spaces, tabs and line feeds are skipped wherever they stand,
// then an optional sign, digits, decimal point and exponent; reading stops at the first character that
// cannot continue the number. 0 when the text does not begin with a number.
double leadingNumber(QStringView s);

// leadingNumber() rounded to the nearest integer, halves to the even neighbour, saturated to 64 bits.
qint64 leadingCount(QStringView s);

} // namespace text
