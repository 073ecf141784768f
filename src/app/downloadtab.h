// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QWidget>

class DownloadList;
class DownloadRun;
class QLabel;
class QListView;
class QPushButton;
class StatsTable;

// The "Download" tab: the edit pages of the table's works with their ticks, "Select All",
// "Deselect All", "DOWNLOAD" (which reads "STOP" while a run goes), and the folder the texts go to with a
// button that opens it. The run itself saves the ticked works through the second pane.
class DownloadTab : public QWidget
{
    Q_OBJECT
public:
    static QKeySequence stopKey() { return QKeySequence(Qt::Key_Escape); }

    // The list is filled from `table`'s works.
    DownloadTab(DownloadList *list, DownloadRun *run, const StatsTable *table, QWidget *parent = nullptr);

    // Where the run writes the texts, as the tab shows it.
    void setDownloadsFolder(const QString &folder);

    // Fills the list afresh from the table (the works' edit pages after a Writing scan, else none).
    void fill(bool writing);
    // As fill(), when the table changed (a scan, a sort) or the category did since the list was filled:
    // else the ticks a run left (the works it could not save) stay. A run keeps its list as it is.
    void fillIfChanged(bool writing);

public slots:
    // "DOWNLOAD": starts a run, or stops the one under way.
    void startOrStop();
    // Stops the run under way, if one is.
    void stopRun();

signals:
    // What went wrong at a press of a button, for the window's message.
    void problem(const QString &text);

private:
    void setRunning(bool running);
    void openFolder();

    DownloadList *m_list = nullptr;
    DownloadRun *m_run = nullptr;
    const StatsTable *m_table = nullptr;
    bool m_tableChanged = true;
    bool m_filledForWriting = false;
    QPushButton *cmdSelectAll = nullptr;
    QPushButton *cmdDeselectAll = nullptr;
    QPushButton *cmdDOWNLOAD = nullptr;
    QListView *lstDownload = nullptr;
    QLabel *lblDownloadsFolder = nullptr;
    QPushButton *cmdOpenFolder = nullptr;
};
