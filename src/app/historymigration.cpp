// SPDX-License-Identifier: MIT
#include "historymigration.h"

#include "app/accessibility.h"
#include "history/historystore.h"
#include "history/historyversion.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Finds which shops' history files need the new layout, moves them one at a time on a worker
// thread, and shows a small window meanwhile. start() on the window starts the migration; each
// round emits moving, opens a store on the worker, queues the answer back and emits moved, which
// leads to the next round or to finished. Results are gathered only on the migration object's own
// thread, so they need no lock. The window turns these signals into text, collects the reasons for
// failures, and emits done() at once if there are none, or after the user goes on.
const QString kTitle = u"Tallywick Stats"_s;

} // namespace

QList<HistoryMove> historiesToMove(
    const QList<shops::Shop> &shops, const std::function<QString(const shops::Shop &shop)> &historyOf)
{
    QList<HistoryMove> moves;
    QSet<QString> seen;
    for (const shops::Shop &shop : shops) {
        const QString path = historyOf(shop);
        // The path is marked as seen before it is checked, so two shops sharing one file give one
        // check and at most one move, under the first shop's name.
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        if (history::needsMigration(path))
            moves.append({shop.name, path});
    }
    return moves;
}

HistoryMigration::HistoryMigration(QList<HistoryMove> moves, QObject *parent)
    : QObject(parent)
    , m_moves(std::move(moves))
    , m_worker(new QObject)
{
    m_thread.setObjectName(u"history migration"_s);
    // The worker has no parent because Qt does not move an object with a parent to another thread;
    // the destructor deletes it instead.
    m_worker->moveToThread(&m_thread);
}

HistoryMigration::~HistoryMigration()
{
    // quit() lets a running move return first, and wait() blocks until it has. Only then is the
    // worker deleted, when no code can still run on its thread. On a thread never started, wait()
    // returns at once.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void HistoryMigration::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread.start();
    moveNext();
}

void HistoryMigration::moveNext()
{
    // With an empty list this is reached straight from start(), so finished() is emitted before
    // start() returns and listeners must be connected earlier. The flag is set first, so slots
    // already see isFinished() as true.
    if (m_next >= m_moves.size()) {
        m_finished = true;
        m_thread.quit();
        emit finished();
        return;
    }
    // index is the move begun now and m_next the one after: with two moves the rounds take 0 and
    // 1, and the third call finds m_next at 2 and finishes.
    const int index = m_next++;
    emit moving(index);
    // The worker as context makes the lambda run on m_thread. The path is copied into it here, so
    // the worker never reads m_moves.
    QMetaObject::invokeMethod(
        m_worker,
        [this, index, path = m_moves.at(index).path] {
            bool ok = false;
            QString why;
            QString note;
            {
                // Opening the store moves the file; it goes before the answer does.
                const history::HistoryStore store(path);
                ok = store.isOpen();
                why = store.errorString();
                note = store.moveNote();
            }
            // Queued to this object, so the members below change on its own thread. An answer
            // still waiting when the object is destroyed is dropped.
            QMetaObject::invokeMethod(
                this,
                [this, index, ok, why, note] {
                    // The note is added before handleMoved(), which may emit finished() before it
                    // returns; a slot reading notes() then has them all.
                    if (ok && !note.isEmpty())
                        m_notes.append(note);
                    handleMoved(index, ok, why);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HistoryMigration::handleMoved(int index, bool ok, const QString &errorString)
{
    // A failure is recorded and the round goes on, so one bad history does not hold up the rest.
    // moved() goes out before moveNext(), so listeners hear this result before the next moving()
    // or finished().
    if (!ok)
        m_failures.insert(m_moves.at(index).path, errorString);
    emit moved(index, ok, errorString);
    moveNext();
}

HistoryMigrationWindow::HistoryMigrationWindow(QList<HistoryMove> moves, QWidget *parent)
    : QWidget(parent)
    , m_migration(std::move(moves))
{
    setWindowTitle(kTitle);
    // The program goes on to its main window when this one has done its work.
    setAttribute(Qt::WA_QuitOnClose, false);
    const auto label = [this] {
        auto *l = new QLabel(this);
        l->setTextFormat(Qt::PlainText); // shop names and file names are the user's
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_heading = label();
    m_heading->setObjectName(u"heading"_s);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    // The window's width: room for a line of about 60 characters.
    m_heading->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    m_explanation = label();
    m_explanation->setText(
        u"This happens once after an update; a year of daily scans takes about two minutes. "
        "Tallywick Stats opens when it is done."_s);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0); // how far a move has come, SQLite does not say
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(u"Moving the history"_s);
    // While a history moves the bar holds the keyboard's focus, and its name says whose history moves:
    // a screen reader has something to read and to hear change.
    m_bar->setFocusPolicy(Qt::TabFocus);
    m_elapsed = label();
    m_elapsed->setObjectName(u"elapsed"_s);
    m_closeNote = label();
    m_closeNote->setText(
        u"The window stays until the history has moved. Stopping now would gain nothing: "
        "the history would be left as it was, and moved again, from the start, the next time "
        "Tallywick Stats starts."_s);
    m_closeNote->hide();
    // Focused when a close is refused, so the refusal is read out.
    m_closeNote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The reasons hold file names longer than a line: they wrap anywhere, and scroll when many.
    m_problems = new QPlainTextEdit(this);
    m_problems->setObjectName(u"problems"_s);
    m_problems->setReadOnly(true);
    m_problems->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_problems->setAccessibleName(u"Why"_s);
    m_problems->hide();
    m_goOn = new QPushButton(u"Open Tallywick Stats"_s, this);
    m_goOn->setAccessibleName(u"Open Tallywick Stats"_s);
    m_goOn->setAccessibleDescription(
        u"Opens the window; a history that could not be moved is off for this run"_s);
    m_goOn->hide();
    connect(m_goOn, &QPushButton::clicked, this, &HistoryMigrationWindow::finish);
    // Enter goes on from anywhere in the window once the button shows (this is no dialog, whose
    // default button would take it).
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(key, this);
        // Until handleFinished() shows the button, Enter does nothing. After that it goes through
        // the button's click, and so through finish().
        connect(enter, &QShortcut::activated, m_goOn, [this] {
            if (m_goOn->isVisible())
                m_goOn->animateClick();
        });
    }

    auto *layout = new QVBoxLayout(this);
    // Never smaller than its wrapped texts, which change as the moves go.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(m_heading);
    layout->addWidget(m_explanation);
    layout->addWidget(m_bar);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_closeNote);
    layout->addWidget(m_problems);
    layout->addWidget(m_goOn, 0, Qt::AlignRight);

    connect(&m_migration, &HistoryMigration::moving, this, &HistoryMigrationWindow::showMoving);
    connect(&m_migration, &HistoryMigration::moved, this, &HistoryMigrationWindow::handleMoved);
    connect(&m_migration, &HistoryMigration::finished, this, &HistoryMigrationWindow::handleFinished);
    showElapsed();
}

QString HistoryMigrationWindow::movingText(const QString &shopName)
{
    return u"Moving the history of \u201C%1\u201D to its new layout."_s.arg(shopName);
}

QString HistoryMigrationWindow::elapsedText(qint64 seconds)
{
    // A negative count is shown as 0:00. Minutes are not split into hours: 3725 seconds give 62
    // and 5, shown as 62:05.
    const qint64 s = std::max<qint64>(seconds, 0);
    return u"Time gone by: %1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void HistoryMigrationWindow::start()
{
    m_clock.start();
    auto *tick = new QTimer(this);
    tick->setObjectName(u"tick"_s);
    connect(tick, &QTimer::timeout, this, &HistoryMigrationWindow::showElapsed);
    // Connected before the migration starts, because an empty list finishes inside start() and the
    // timer would otherwise go on ticking.
    connect(&m_migration, &HistoryMigration::finished, tick, &QTimer::stop);
    tick->start(1000);
    m_bar->setFocus();
    m_migration.start();
}

void HistoryMigrationWindow::showMoving(int index)
{
    const QList<HistoryMove> &moves = m_migration.moves();
    QString text = movingText(moves.at(index).shopName);
    // index counts from 0, so index 1 of three moves reads "(2 of 3)"; a single move gets no
    // count. The count is formatted apart from the shop's name, so a "%1" in that name stays as
    // typed.
    if (moves.size() > 1)
        text += u" (%1 of %2)"_s.arg(index + 1).arg(moves.size());
    m_heading->setText(text);
    m_bar->setAccessibleName(text);
    accessibility::announceName(m_heading);
    accessibility::announceName(m_bar);
    adjustSize();
}

void HistoryMigrationWindow::handleMoved(int index, bool ok, const QString &errorString)
{
    // Only failures are kept, to be shown together at the end. Both values go into one arg() call,
    // so a "%2" within a shop's name is not replaced by the error.
    if (!ok)
        m_problemTexts.append(u"The history of \u201C%1\u201D could not be moved: %2"_s.arg(
            m_migration.moves().at(index).shopName, errorString));
}

void HistoryMigrationWindow::showElapsed()
{
    // The time is read from the clock, not counted in ticks, so a late tick loses nothing. Before
    // start() the clock is not valid and 0:00 shows.
    m_elapsed->setText(elapsedText(m_clock.isValid() ? m_clock.elapsed() / 1000 : 0));
}

void HistoryMigrationWindow::handleFinished()
{
    showElapsed();
    // With nothing to read, the window closes itself without asking; otherwise it stays until the
    // button, Enter or a close leads to finish().
    if (m_problemTexts.isEmpty()) {
        finish();
        return;
    }
    m_heading->setText(m_problemTexts.size() == 1 ? u"A history could not be moved to its new layout."_s
                                                  : u"Histories could not be moved to their new layout."_s);
    m_explanation->setText(u"Tallywick Stats opens with such a history off for this run: scans are not saved "
                           "to it, and the file is left as it was. Once the reason below is mended, start "
                           "Tallywick Stats again to move it."_s);
    m_bar->hide();
    m_closeNote->hide();
    m_problems->setPlainText(m_problemTexts.join(u"\n\n"_s));
    m_problems->show();
    m_goOn->show();
    m_goOn->setDefault(true);
    m_goOn->setFocus();
    accessibility::announceName(m_heading);
    adjustSize();
}

void HistoryMigrationWindow::finish()
{
    // The button and a close can both lead here, but done() is emitted once. m_done is set before
    // the signal, so its slots see isDone() as true.
    if (m_done)
        return;
    m_done = true;
    hide();
    emit done();
}

void HistoryMigrationWindow::closeEvent(QCloseEvent *event)
{
    // The test is whether all moves have finished, not just the current one, so a close is also
    // refused between two moves and before start().
    if (!m_migration.isFinished()) {
        event->ignore();
        m_closeNote->show();
        m_closeNote->setFocus();
        adjustSize();
        return;
    }
    // Closed once the reasons are shown: the same as going on.
    event->accept();
    finish();
}
