// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// What became of one work's edit page.
struct SaveWorkTextResult
{
    enum Status {
        Written,
        NotAnEditPage, // a sign-in or error page: no "Edit your work:" heading
        NoTitleEnd, // the title has no "</span>" after it
        FolderNotMade, // the Downloads folder could not be created
        NotWritten, // the file could not be written
    };

    Status status = NotWritten;
    // The file written; for NotWritten the file that could not be. Empty otherwise.
    QString path;
    // Why no file was written, in words a person can read; empty when one was.
    QString errorString;

    bool written() const { return status == Written; }
};

// Saves the work text of one loaded edit page: makes sure `downloadsFolder` exists, reads the page's
// body markup and writes the title, description and body into a file named after the title, directly
// inside the folder. A file belongs to the work that wrote it (the folder's WorkTextIndex says which,
// `work` names this one: the address of its edit page): the work's own file of that title is
// replaced by its newer text; a name that another work's file, a file of no work, a link, a folder
// or a device has, or that this run wrote already (`namesWritten`), gets " (2)", " (3)", ... The
// name written is added to `namesWritten`, and to the index as the work's.
SaveWorkTextResult SaveWorkText(
    QStringView markup, const QString &downloadsFolder, const QString &work, QSet<QString> &namesWritten);
// The same for a work nobody names: its text never replaces a file, and no later run replaces it.
SaveWorkTextResult SaveWorkText(
    QStringView markup, const QString &downloadsFolder, QSet<QString> &namesWritten);
