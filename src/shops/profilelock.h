// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace shops {

// Never two programs on one browser profile at once: the engine keeps its cookies in files that a second
// program would write over. Whoever reads through a profile holds `<profile>.lock` beside it for as long
// as it has the profile (the window: while it is open; a scheduled run: while it scans that shop). The
// lock of a program that has ended is taken over.
class ProfileLock
{
public:
    explicit ProfileLock(const QString &profileStorage);

    static QString pathFor(const QString &profileStorage);

    // Takes the lock if nobody holds it; true while this program holds it.
    bool tryLock();
    // Waits for it up to `msecs` (before any window shows: the program has nothing else to do yet).
    bool waitFor(int msecs);
    bool isLocked() const { return m_locked; }
    void unlock();
    // The process that holds it now, 0 when none or not known.
    qint64 holder() const;

private:
    std::unique_ptr<QLockFile> m_file;
    bool m_locked = false;
};

} // namespace shops
