// SPDX-License-Identifier: MIT
#include "filedialogs.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace {

QFileDialog *makeDialog(QWidget *parent, const FileDialogRequest &request)
{
    auto *dialog = new QFileDialog(parent, request.caption, QString(), request.nameFilter);
    dialog->setObjectName(request.objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The folder as a folder: a path given to the constructor that does not exist would be read as a
    // file name and put in the name field.
    if (!request.folder.isEmpty())
        dialog->setDirectory(request.folder);
    return dialog;
}

} // namespace

void FileDialogs::showSaveFile(
    QWidget *parent, const FileDialogRequest &request, const std::function<void(const QString &)> &chosen)
{
    QFileDialog *dialog = makeDialog(parent, request);
    dialog->setAcceptMode(QFileDialog::AcceptSave); // asks before it replaces a file
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"csv"_s);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, chosen);
    dialog->open();
}

void FileDialogs::showOpenFiles(
    QWidget *parent, const FileDialogRequest &request, const std::function<void(const QStringList &)> &chosen)
{
    QFileDialog *dialog = makeDialog(parent, request);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, chosen);
    dialog->open();
}
