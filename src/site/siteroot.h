// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// The marketplace the program visits when nobody names another.
QString defaultSiteRoot();

// "https://host[:port]" from what the user typed: scheme and host, a trailing "/" dropped. Anything
// else (a path, a query, a user name, no scheme) is refused with the reason in `errorString`.
std::optional<QString> normalizedSiteRoot(const QString &text, QString *errorString = nullptr);
