// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

// Chromium's switches for this process; call in main() before the QApplication is made. The sandbox is
// turned off only when the process runs as root, where Chromium cannot start it; the GPU only on the
// offscreen platform (from "-platform" in the arguments or QT_QPA_PLATFORM), which has none.
// For a normal user every switch that weakens the sandbox is dropped, from the environment and from
// the arguments, and a kernel without user namespaces (which the sandbox needs) gets a warning on
// standard error. The pages are open to screen readers (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1) unless
// the variable is set to anything but 1 already: then they are closed to them.
void prepareWebEngineEnvironment(int argc = 0, const char *const *argv = nullptr);
// As above, and drops the weakening switches from argv in place, before the QApplication reads them.
void prepareWebEngineEnvironment(int &argc, char **argv);

// The engine writes what a deleted profile leaves (a sign-in just made) on threads of its own, after the
// deletion has returned: a process that ended at once lost it now and then. Runs the event loop for a
// moment, so those writes end first. Call after the last profile is deleted, outside any event loop.
void letDeletedProfilesWrite();
