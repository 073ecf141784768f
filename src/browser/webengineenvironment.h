#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

// Chromium's switches for this process; call in main() before the QApplication is made. The sandbox is
// turned off only when the process runs as root, where Chromium cannot start it; the GPU only on the
// offscreen platform (from "-platform" in the arguments or QT_QPA_PLATFORM), which has none.
void prepareWebEngineEnvironment(int argc = 0, const char *const *argv = nullptr);

// The tool's profile, shared by both panes: named and persistent, so cookies (a sign-in with
// "Remember me") survive a restart. Its data lives under the user's data and cache folders, or under
// `storagePath` when one is given (tests: a temporary folder).
//
// Delete it after every WebEngineBrowser that uses it and before the QApplication: a page must not
// outlive its profile, and only a clean deletion writes the last cookies to disk.
QWebEngineProfile *createPersistentProfile(const QString &storagePath = QString(), QObject *parent = nullptr);
