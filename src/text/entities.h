// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace text {

// Decodes the character references a page's text can carry: &amp; &lt; &gt; &quot; &apos; &nbsp;
// (to U+00A0) and the numeric forms &#N; and &#xH;. A numeric reference to no valid character becomes
// U+FFFD, as in a browser. Any other "&...;" stays as written.
QString decodeCharacterReferences(QStringView s);

} // namespace text
