// SPDX-License-Identifier: MIT
#include "availability.h"

#include "text/textops.h"

// Tests the prefix with its space, so "Nothing" does not match.
bool isNotPublic(QStringView saleable)
{
    return text::startsWithCi(saleable, u"not ");
}
