// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringView>

// Which work each text file of a Downloads folder holds, kept in a hidden file inside that folder: a
// work saved again replaces its own file, never the file of another work or one that nobody saved.
// A work is named by the address of its edit page.
class WorkTextIndex
{
public:
    // The hidden file's name, and its path inside `folder`.
    static QString fileName();
    static QString pathIn(const QString &folder);

    // Reads an index file's bytes. Total: bytes that are no index give an empty one, and an entry
    // that does not name a text file directly inside the folder, or names no work, is left out.
    static WorkTextIndex fromBytes(QByteArrayView bytes);
    QByteArray toBytes() const;

    // The index of `folder`; empty when it has none, or none that can be read as a regular file.
    static WorkTextIndex load(const QString &folder);
    // Writes the index into `folder` atomically. Refuses a name that is not a regular file (a link
    // is not followed out of the folder). False with the reason in `errorString`.
    bool save(const QString &folder, QString &errorString) const;

    // The work whose text `fileName` holds; empty when the file is no work's.
    QString workOf(const QString &fileName) const { return m_works.value(fileName); }
    void setWork(const QString &fileName, const QString &work) { m_works.insert(fileName, work); }
    // File name -> work, in name order.
    const QMap<QString, QString> &entries() const { return m_works; }

    // A name the index may hold: a ".txt" file directly inside the folder, not hidden.
    static bool isTextFileName(QStringView name);

private:
    QMap<QString, QString> m_works;
};
