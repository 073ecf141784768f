// SPDX-License-Identifier: MIT
#pragma once

#include "shops/shoplist.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// One history to move to the current layout before the window opens: whose it is, and its file.
struct HistoryMove
{
    QString shopName;
    QString path;
};

// The histories of `shops` that need moving, each file once, in the order of the shops. `historyOf`
// names a shop's history for this run (empty: none).
QList<HistoryMove> historiesToMove(
    const QList<shops::Shop> &shops, const std::function<QString(const shops::Shop &shop)> &historyOf);

// Moves histories one after another on a thread of its own: each store is made, opened (which moves
// its file) and let go there, so its connection never meets the GUI thread, which goes on turning.
class HistoryMigration : public QObject
{
    Q_OBJECT
public:
    explicit HistoryMigration(QList<HistoryMove> moves, QObject *parent = nullptr);
    // Waits for a move under way: it is one transaction, and the thread must end before its object.
    ~HistoryMigration() override;
    HistoryMigration(const HistoryMigration &) = delete;
    HistoryMigration &operator=(const HistoryMigration &) = delete;

    void start();
    const QList<HistoryMove> &moves() const { return m_moves; }
    bool isFinished() const { return m_finished; }
    // Why a history could not be moved, by its file; the file is left as it was.
    QHash<QString, QString> failures() const { return m_failures; }
    // What the moves that succeeded left to say (a disk left nearly full).
    QStringList notes() const { return m_notes; }

signals:
    void moving(int index);
    void moved(int index, bool ok, const QString &errorString);
    void finished();

private:
    void moveNext();
    void handleMoved(int index, bool ok, const QString &errorString);

    QList<HistoryMove> m_moves;
    QHash<QString, QString> m_failures;
    QStringList m_notes;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
    int m_next = 0;
    bool m_started = false;
    bool m_finished = false;
};

// The small window shown while the histories move: whose history, a busy bar, the time gone by, and
// why one could not be moved. It cannot be closed while a move goes: the move is one transaction, so
// stopping would gain nothing and the wait would come again next time. done() when every history has
// moved, or once the user has read why one did not and chosen to go on.
class HistoryMigrationWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryMigrationWindow(QList<HistoryMove> moves, QWidget *parent = nullptr);

    void start();
    bool isDone() const { return m_done; }
    QHash<QString, QString> failures() const { return m_migration.failures(); }
    QStringList notes() const { return m_migration.notes(); }

    QLabel *heading() const { return m_heading; }
    QLabel *elapsedLabel() const { return m_elapsed; }
    QLabel *closeNote() const { return m_closeNote; }
    QPlainTextEdit *problems() const { return m_problems; }
    QPushButton *goOnButton() const { return m_goOn; }

    // "Moving the history of “My shop” to its new layout."
    static QString movingText(const QString &shopName);
    // "1:05" for 65 seconds.
    static QString elapsedText(qint64 seconds);

signals:
    void done();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showMoving(int index);
    void handleMoved(int index, bool ok, const QString &errorString);
    void handleFinished();
    void showElapsed();
    void finish();

    HistoryMigration m_migration;
    QElapsedTimer m_clock;
    QLabel *m_heading = nullptr;
    QLabel *m_explanation = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_closeNote = nullptr;
    QPlainTextEdit *m_problems = nullptr;
    QPushButton *m_goOn = nullptr;
    QStringList m_problemTexts;
    bool m_done = false;
};
