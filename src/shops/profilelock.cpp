// SPDX-License-Identifier: MIT
#include "profilelock.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace shops {

ProfileLock::ProfileLock(const QString &profileStorage)
    : m_file(std::make_unique<QLockFile>(pathFor(profileStorage)))
{
    // Held for hours by a window that is open: only a holder that has ended makes it stale.
    m_file->setStaleLockTime(0);
}

QString ProfileLock::pathFor(const QString &profileStorage)
{
    return QDir::cleanPath(profileStorage) + u".lock"_s;
}

bool ProfileLock::tryLock()
{
    if (m_locked)
        return true;
    QDir().mkpath(QFileInfo(m_file->fileName()).absolutePath());
    m_locked = m_file->tryLock(0);
    return m_locked;
}

bool ProfileLock::waitFor(int msecs)
{
    if (m_locked)
        return true;
    QDir().mkpath(QFileInfo(m_file->fileName()).absolutePath());
    m_locked = m_file->tryLock(msecs);
    return m_locked;
}

void ProfileLock::unlock()
{
    if (m_locked)
        m_file->unlock();
    m_locked = false;
}

qint64 ProfileLock::holder() const
{
    qint64 pid = 0;
    QString host, app;
    return m_file->getLockInfo(&pid, &host, &app) ? pid : 0;
}

} // namespace shops
