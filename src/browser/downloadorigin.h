// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Whether a file a page asks a pane to download is the shop's, for the user: pages of anywhere, and
// frames in them, start downloads by themselves, and a file saved (or a "report" imported) on their
// word is planted.
namespace downloadorigin {

// Why a download is refused, or empty when it is taken: it is taken only when the page that asked for
// it (its main frame) and the file's address are both on the shop's site root (scheme, host and port,
// as isOnSite() checks) and it follows the user's click or key press in that pane (`followsUserInput`).
// No shop's site (`siteRoot` empty) takes nothing.
QString refusal(
    const QString &siteRoot, const QString &pageAddress, const QString &address, bool followsUserInput);

} // namespace downloadorigin
