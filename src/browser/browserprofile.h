// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

// Where a browser profile keeps its cookies, local storage and cache. Empty folders leave the engine's
// own under the user's data and cache folders, by the name.
struct ProfilePlace
{
    QString name;
    QString storage;
    QString cache;

    // A profile in one folder of its own, its cache inside it (tests, benchmarks).
    static ProfilePlace in(const QString &folder);
};

// The one factory of the program's browser profiles: named and persistent, so a sign-in with "Remember
// me" survives a restart, with its cache on disk; a sign-in in one profile is never seen in another's.
//
// Delete it after every WebEngineBrowser that uses it and before the QApplication: a page must not
// outlive its profile, and only a clean deletion writes the last cookies to disk.
QWebEngineProfile *createBrowserProfile(const ProfilePlace &place, QObject *parent = nullptr);
