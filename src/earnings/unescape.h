// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace earnings {

// The Work text of a sales report as the title it stands for: &amp; &lt; &gt; &quot; &#39; &apos; and
// the numeric references &#NNN; and &#xHH; are decoded once, left to right ("&amp;quot;" becomes
// "&quot;"). Anything else stays as written, a numeric reference to no character (zero, a surrogate,
// past U+10FFFF) and &nbsp; included.
QString unescapeWorkText(QStringView text);

} // namespace earnings
