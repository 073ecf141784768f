// SPDX-License-Identifier: MIT
#pragma once

#include "app/filedialogs.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class StatsTable;

// "Export" of the Stats tab: asks for a file (first whether an empty table is meant), writes the table
// there as CSV and says how it went. The folder of the last export is offered next.
class StatsExport : public QObject
{
    Q_OBJECT
public:
    // How the window shows a message.
    using ShowMessage = std::function<QMessageBox *(const QString &text, QMessageBox::Icon icon)>;

    // The dialogs stand over `window`, the messages are shown by `show`.
    StatsExport(QWidget *window, const StatsTable *table, ShowMessage show, QObject *parent = nullptr);

    void setFileDialogs(const FileDialogs &dialogs) { m_dialogs = dialogs; }

    // The folder the dialog opens in: that of the last export of this run while it is there, else the
    // documents folder when it exists, else the home folder.
    QString exportFolder() const;

public slots:
    // cmdExport_Click.
    void start();
    // Writes the table to `path` (".csv" added to a name without a suffix).
    void exportTo(QString path);

private:
    void chooseFile();

    QWidget *m_window;
    const StatsTable *m_table;
    ShowMessage m_show;
    FileDialogs m_dialogs;
    QString m_exportFolder; // the folder of the last export of this run
};
