// SPDX-License-Identifier: MIT
#pragma once
// A history as an earlier version wrote it (schema 2: every reading of every scan), for the tests of
// its move to the current layout. Needs QtSql (link tallywick_history).

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace oldhistory {

inline const QStringList &schemaTwo()
{
    static const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE scans (id INTEGER PRIMARY KEY, category TEXT NOT NULL, number INTEGER NOT "
            "NULL, taken_at INTEGER NOT NULL, include_private INTEGER NOT NULL, public_works INTEGER "
            "NOT NULL, public_views INTEGER NOT NULL, public_sales INTEGER NOT NULL, private_works "
            "INTEGER NOT NULL, private_views INTEGER NOT NULL, private_sales INTEGER NOT NULL, "
            "UNIQUE (category, number))"),
        QStringLiteral("CREATE TABLE works (id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE)"),
        QStringLiteral(
            "CREATE TABLE readings (scan_id INTEGER NOT NULL REFERENCES scans (id), position INTEGER "
            "NOT NULL, work_id INTEGER NOT NULL REFERENCES works (id), seq TEXT NOT NULL, title TEXT "
            "NOT NULL, page TEXT NOT NULL, item TEXT NOT NULL, saleable TEXT NOT NULL, private "
            "INTEGER NOT NULL, sales INTEGER NOT NULL, sales_text TEXT NOT NULL, comments INTEGER "
            "NOT NULL, comments_text TEXT NOT NULL, favourites INTEGER NOT NULL, favourites_text "
            "TEXT NOT NULL, views INTEGER NOT NULL, views_text TEXT NOT NULL, PRIMARY KEY "
            "(scan_id, position)) WITHOUT ROWID"),
        QStringLiteral("CREATE INDEX readings_by_work ON readings (work_id, scan_id)"),
        QStringLiteral("CREATE TABLE imports (scan_id INTEGER PRIMARY KEY REFERENCES scans (id), sha256 TEXT "
                       "NOT NULL UNIQUE, file_name TEXT NOT NULL, older_form INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX scans_by_time ON scans (category, taken_at, id)"),
        QStringLiteral("PRAGMA user_version = 2"),
    };
    return statements;
}

// The site the works of these histories are on.
inline QString site()
{
    return QStringLiteral("http://127.0.0.1:1");
}

// Views of work `work` (1-based) in scan `scan` (1-based): each scan a day on.
inline qint64 viewsOf(int scan, int work)
{
    return qint64(10) * work + scan;
}

// When scan `scan` (1-based) was taken.
inline QDateTime takenAt(int scan)
{
    return QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addDays(scan - 1);
}

// `scans` scans of the Art category, each of `works` public works, in WAL mode as the store kept it.
inline QStringList schemaTwoScans(int scans, int works)
{
    QStringList sql;
    for (int w = 1; w <= works; ++w)
        sql << QStringLiteral("INSERT INTO works VALUES (%1, '%2/works/%1/edit')").arg(w).arg(site());
    for (int s = 1; s <= scans; ++s) {
        qint64 views = 0;
        for (int w = 1; w <= works; ++w) {
            views += viewsOf(s, w);
            sql << QStringLiteral("INSERT INTO readings VALUES (%1, %2, %3, '%3', 'Work %3', '1', "
                                  "'%4/works/%3/edit', 'Visible', 0, 0, '0', 0, '0', 0, '0', %5, '%5')")
                       .arg(s)
                       .arg(w - 1)
                       .arg(w)
                       .arg(site())
                       .arg(viewsOf(s, w));
        }
        sql << QStringLiteral("INSERT INTO scans VALUES (%1, 'art', %1, %2, 0, %3, %4, 0, 0, 0, 0)")
                   .arg(s)
                   .arg(takenAt(s).toMSecsSinceEpoch())
                   .arg(works)
                   .arg(views);
    }
    return sql;
}

// Runs `statements` on the SQLite file at `path` (made when it is not there); false with the reason.
inline bool runOn(const QString &path, const QStringList &statements, QString *error = nullptr)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("oldhistory"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &s : statements) {
            if (!ok)
                break;
            ok = q.exec(s);
            if (!ok && error)
                *error = q.lastError().text() + QStringLiteral(": ") + s;
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("oldhistory"));
    return ok;
}

// A schema 2 history at `path` with `scans` daily scans of `works` works.
inline bool makeSchemaTwo(const QString &path, int scans = 2, int works = 3, QString *error = nullptr)
{
    return runOn(path,
        QStringList {QStringLiteral("PRAGMA journal_mode = WAL")} + schemaTwo()
            + schemaTwoScans(scans, works),
        error);
}

} // namespace oldhistory
