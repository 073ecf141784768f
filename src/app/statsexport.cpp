// SPDX-License-Identifier: MIT
#include "statsexport.h"

#include "app/busypointer.h"
#include "outputs/csvwriter.h"
#include "outputs/keptfiles.h"
#include "scan/statstable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

StatsExport::StatsExport(QWidget *window, const StatsTable *table, ShowMessage show, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_table(table)
    , m_show(std::move(show))
{
}

QString StatsExport::exportFolder() const
{
    // Always a folder that is there: a dialog given a missing one offers its last part as the file name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString &folder : {m_exportFolder, documents}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void StatsExport::start()
{
    if (m_table->rows() > 0) {
        chooseFile();
        return;
    }
    // A file of column headings alone is rarely what was meant: asked before the file is chosen.
    QMessageBox *box = m_show(u"The table is empty: no works have been read yet. To fill it, choose a "
                              "category on the \"RedBubble\" tab and press START.\n\nExport a file with "
                              "the column headings only?"_s,
        QMessageBox::Question);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            chooseFile();
    });
}

void StatsExport::chooseFile()
{
    m_dialogs.saveFile(m_window,
        {u"Export data to"_s, exportFolder(), u"Comma Separated Values (*.csv)"_s, u"CommonDialog1"_s},
        [this](const QString &path) { exportTo(path); });
}

void StatsExport::exportTo(QString path)
{
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".csv"_s;
    m_exportFolder = QFileInfo(path).absolutePath();
    // The pointer stays busy until the message is closed (or goes with the window).
    auto busy = std::make_shared<BusyPointer>();
    CsvWriter writer;
    QMessageBox *box = writer.write(*m_table, path)
        ? m_show(u"Exported to "_s + path, QMessageBox::Information)
        : writer.refusedKeptFile()
        ? m_show(u"Not exported: "_s + outputs::keptFileDescription(*writer.keptFile(), path)
                + u", which an export would replace.\n\nChoose another name or folder and export again."_s,
            QMessageBox::Warning)
        : m_show(u"Could not export to "_s + path + u"\n\n"_s + writer.errorString()
                + u"\n\nChoose another folder or name and export again."_s,
            QMessageBox::Warning);
    connect(box, &QMessageBox::finished, this, [busy]() mutable { busy.reset(); });
}
