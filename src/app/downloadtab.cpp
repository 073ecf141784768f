// SPDX-License-Identifier: MIT
#include "downloadtab.h"

#include "app/accessibility.h"
#include "app/busypointer.h"
#include "app/design.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "scan/statstable.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Puts a tickable list of works, the button that starts and stops the run, and the target folder
// on one tab. The button only asks the run to start or stop; its caption changes when the run
// reports runningChanged. Changes in the stats table do not refill the list at once: they set a
// flag that fillIfChanged() reads later. The list, run and table belong to the caller.
DownloadTab::DownloadTab(DownloadList *list, DownloadRun *run, const StatsTable *table, QWidget *parent)
    : QWidget(parent)
    , m_list(list)
    , m_run(run)
    , m_table(table)
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"Download"_s);
    cmdSelectAll = design::button(u"cmdSelectAll"_s, u"Select All"_s, this);
    cmdDeselectAll = design::button(u"cmdDeselectAll"_s, u"Deselect All"_s, this);
    cmdDOWNLOAD = design::button(u"cmdDOWNLOAD"_s, u"DOWNLOAD"_s, this);
    auto *row = new QHBoxLayout;
    row->addWidget(cmdSelectAll);
    design::addGap(row, u"cmdSelectAll-cmdDeselectAll", this);
    row->addWidget(cmdDeselectAll);
    row->addStretch(1);
    row->addWidget(cmdDOWNLOAD);
    lstDownload = new QListView;
    lstDownload->setObjectName(u"lstDownload"_s);
    lstDownload->setAccessibleName(u"Works to download"_s);
    lstDownload->setModel(list);
    // Lets the view measure one item and use that size for all, which keeps a long list quick to
    // lay out.
    lstDownload->setUniformItemSizes(true);
    lstDownload->setEditTriggers(QAbstractItemView::NoEditTriggers);

    lblDownloadsFolder = new QLabel;
    lblDownloadsFolder->setObjectName(u"lblDownloadsFolder"_s);
    // A folder name may hold characters that would otherwise be taken for markup.
    lblDownloadsFolder->setTextFormat(Qt::PlainText);
    lblDownloadsFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdOpenFolder = new QPushButton(u"Open Folder"_s);
    cmdOpenFolder->setObjectName(u"cmdOpenFolder"_s);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(lblDownloadsFolder, 1);
    folderRow->addWidget(cmdOpenFolder);

    auto *v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(lstDownload, 1);
    v->addLayout(folderRow);
    setRunning(false);
    // Hands the run its own folder back, which changes nothing there but fills the label.
    setDownloadsFolder(run->downloadsFolder());

    // With the list as context object, the connection ends when the list is destroyed, so the
    // captured pointer is not used after that.
    connect(cmdSelectAll, &QPushButton::clicked, list, [list] { list->setAllTicked(true); });
    connect(cmdDeselectAll, &QPushButton::clicked, list, [list] { list->setAllTicked(false); });
    connect(cmdDOWNLOAD, &QPushButton::clicked, this, &DownloadTab::startOrStop);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &DownloadTab::openFolder);
    connect(run, &DownloadRun::runningChanged, this, &DownloadTab::setRunning);
    // Whatever changes the table's rows or their order.
    const auto changed = [this] { m_tableChanged = true; };
    connect(table, &QAbstractItemModel::modelReset, this, changed);
    connect(table, &QAbstractItemModel::rowsInserted, this, changed);
    connect(table, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(table, &QAbstractItemModel::rowsMoved, this, changed);
    connect(table, &QAbstractItemModel::layoutChanged, this, changed);
    connect(table, &QAbstractItemModel::dataChanged, this, changed);
}

// Replaces the list without asking whether a run is under way; a caller that may come during one
// needs fillIfChanged().
void DownloadTab::fill(bool writing)
{
    const BusyPointer busy;
    m_list->refill(*m_table, writing);
    // Both fields record what the list now reflects, for fillIfChanged() to compare with.
    m_tableChanged = false;
    m_filledForWriting = writing;
}

void DownloadTab::fillIfChanged(bool writing)
{
    // A change that comes during a run is not lost: the flag stays set, and the first call after
    // the run refills the list. The flag also starts out true, so the first call fills even if the
    // table never changed. With an unchanged table, a list filled for writing = true is refilled
    // only when false is passed.
    if (!m_run->isRunning() && (m_tableChanged || writing != m_filledForWriting))
        fill(writing);
}

void DownloadTab::startOrStop()
{
    if (m_run->isRunning())
        m_run->stop();
    else
        m_run->start();
}

// Does nothing when idle, so a key tied to it cannot start a run, as startOrStop() would.
void DownloadTab::stopRun()
{
    if (m_run->isRunning())
        m_run->stop();
}

void DownloadTab::openFolder()
{
    const QString folder = m_run->downloadsFolder();
    // The folder may not exist before the first text is saved, so it is made here; mkpath() also
    // succeeds when it is already there.
    if (!QDir().mkpath(folder)) {
        emit problem(u"The folder "_s + folder + u" could not be created. Check that you may write there."_s);
        return;
    }
    // fromLocalFile() keeps characters such as # in the path, where a plain URL string would read
    // them as the start of a fragment.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        emit problem(u"No file manager could open "_s + folder + u". Open it from your desktop instead."_s);
}

void DownloadTab::setRunning(bool running)
{
    cmdDOWNLOAD->setText(running ? u"STOP"_s : u"DOWNLOAD"_s);
    const QString key = stopKey().toString(QKeySequence::NativeText);
    cmdDOWNLOAD->setToolTip(running ? u"Stop the download run (%1)"_s.arg(key)
                                    : u"Save the text of every ticked work (%1 stops the run)"_s.arg(key));
}

// Run and label are set together so that they cannot disagree; native separators are for display
// only, and the run gets the path as given.
void DownloadTab::setDownloadsFolder(const QString &folder)
{
    m_run->setDownloadsFolder(folder);
    lblDownloadsFolder->setText(u"The texts are saved in "_s + QDir::toNativeSeparators(folder));
}
