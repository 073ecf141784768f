// SPDX-License-Identifier: MIT
#include "reportline.h"

// Copies the text one UTF-16 unit at a time, escaping backslashes, controls and line separators;
// surrogate halves match no test, so pairs come through whole.
QString reportText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += QStringLiteral("\\\\"); // an escape in the text cannot pass for one of ours
        } else if (u < 0x20 || u == 0x7f) {
            // Padding keeps two digits: a line feed, 0xa, becomes "\x0a".
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, u'0');
        } else if (QChar::category(char32_t(u)) == QChar::Other_Control || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, u'0');
        } else {
            out += c;
        }
    }
    return out;
}
