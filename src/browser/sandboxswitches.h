// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

// The switches of the web engine that weaken the sandbox the pages run in, and what is left of a
// command line without them. A normal user keeps the sandbox whatever the environment or the arguments
// say; only root, for whom the engine cannot start it, runs without.
namespace sandboxswitches {

// True for every spelling the engine accepts: "--no-sandbox", "-no-sandbox", "--no-sandbox=1".
bool weakensSandbox(QByteArrayView argument);

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) for this process: for a normal user without any
// that weakens the sandbox; "--disable-gpu" added on the offscreen platform, which has no GPU.
QByteArrayList chromiumFlags(const QByteArray &fromEnvironment, bool asRoot, bool offscreen);

// Removes the arguments that weaken the sandbox from argv in place; returns the new argc.
int dropWeakeningArguments(int argc, char **argv);

// False when the kernel lets no normal program make a user namespace, which the engine's sandbox
// needs. Reads the kernel's settings under `procRoot`.
bool kernelOffersUserNamespaces(const QString &procRoot = QStringLiteral("/proc"));

} // namespace sandboxswitches
