// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// The tool's few settings, in one INI file: settings.ini in the program's config folder, or a file of a
// run's own (the demo keeps its choices in its own folder, a test in a temporary one). Every key the
// tool keeps is named here, so no part of it writes a file of its own.
class Settings : public QObject
{
    Q_OBJECT
public:
    enum class Key {
        ImportSalesReportsWithoutAsking, // a sales report downloaded in a pane goes in at once
        HistorySplit, // the History tab's divider between the chart and the lists
        DailyScanOn, // the daily scan's timer is set
        DailyScanAt, // its time of day, "HH:mm"
        DailyScanShops, // the shops it covers, by folder ("/" for the first shop)
        DailyScanIncludePrivate, // its scans keep the private works
        DailyScanNotify, // a word on the desktop when something sold
        NotificationId, // the desktop's number of the last word, which the next one replaces
        WindowLastOpen, // when the window was last open: what the daily scans found since
        EarningsSplit, // the Earnings tab's divider between the works and what is below them
        HistoryCompareWith, // the History tab's preset of the earlier scan ("day", "week", ...)
    };
    Q_ENUM(Key)

    // The program's settings.
    static Settings &instance();
    // AppConfigLocation + "/settings.ini".
    static QString defaultPath();

    // The file the settings are in now.
    QString path() const;
    // Keeps the settings in `path` from now on; empty: the program's own file again.
    void useFile(const QString &path);
    // For tests: while one lives, the program's settings are a file of its own in a temporary folder.
    class Temporary
    {
    public:
        Temporary();
        ~Temporary();
        Temporary(const Temporary &) = delete;
        Temporary &operator=(const Temporary &) = delete;
        QString path() const { return m_folder.filePath(QStringLiteral("settings.ini")); }

    private:
        QTemporaryDir m_folder;
        QString m_before;
    };

    QVariant value(Key key) const;
    void setValue(Key key, const QVariant &value);

signals:
    void changed(Key key);

private:
    Settings() = default;

    QString m_path; // empty: defaultPath()
};
