// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What a file dialog is asked to show.
struct FileDialogRequest
{
    QString caption;
    QString folder; // where the dialog opens; an existing folder, or empty for the dialog's own choice
    QString nameFilter; // filters separated by ";;"
    QString objectName = {};
};

// The file dialogs of the window and its tabs, in one place so tests can answer them. A dialog is shown
// without waiting for it (no nested event loop) and calls `chosen` with the path(s) picked; a cancelled
// dialog calls nothing.
struct FileDialogs
{
    using SaveFile = std::function<void(QWidget *parent, const FileDialogRequest &request,
        const std::function<void(const QString &path)> &chosen)>;
    using OpenFiles = std::function<void(QWidget *parent, const FileDialogRequest &request,
        const std::function<void(const QStringList &paths)> &chosen)>;

    // A save dialog for a ".csv" file: it asks before it replaces a file and adds the suffix to a name
    // typed without one. The name field starts empty.
    static void showSaveFile(QWidget *parent, const FileDialogRequest &request,
        const std::function<void(const QString &)> &chosen);
    // An open dialog for one or more existing files.
    static void showOpenFiles(QWidget *parent, const FileDialogRequest &request,
        const std::function<void(const QStringList &)> &chosen);

    SaveFile saveFile = &FileDialogs::showSaveFile;
    OpenFiles openFiles = &FileDialogs::showOpenFiles;
};
