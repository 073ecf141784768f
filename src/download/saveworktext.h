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
// inside the folder. `namesWritten` holds the file names written so far in this download run: a name
// already in it gets " (2)", " (3)", ... so no work replaces another of the same run; a file left from
// an earlier run is replaced. The name written is added to the set.
SaveWorkTextResult SaveWorkText(
    QStringView markup, const QString &downloadsFolder, QSet<QString> &namesWritten);
