// SPDX-License-Identifier: MIT
#pragma once
// SQLite's own statements on the connection QtSql opened, for the loops that handle a value per work
// of a scan or per line of a sales report: binding and reading a value through QtSql costs more than
// SQLite's work on it. Same connection, so the same transactions, locks and busy wait. Everything
// else (the schema, a scan's row, the reads of a few rows) goes through QtSql (HACKING.md).

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace history::sqlite {

// The SQLite connection under `db`; none when the connection is not SQLite's or not open.
sqlite3 *handleOf(const QSqlDatabase &db);

// What SQLite last said of `handle`, as QtSql says it: the store's fault messages read its code.
QSqlError errorOf(sqlite3 *handle, int code, const QString &what);

// One prepared statement, finalized when it goes. Values are bound by their 1-based place; columns
// are read by their 0-based index, as SQLite numbers them.
class Statement
{
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepare(sqlite3 *handle, const char *sql);
    bool isPrepared() const { return m_statement != nullptr; }

    void bind(int place, qint64 value);
    void bindNull(int place);
    // The text as it is; a null text is bound as the empty one.
    void bind(int place, const QString &text);
    // The bytes as a blob, copied.
    void bindBlob(int place, QByteArrayView bytes);
    // UTF-8 bytes as a text, copied.
    void bindUtf8(int place, QByteArrayView utf8);

    // One step: true with a row to read; false when done (error() invalid) or failed.
    bool next();
    // Runs a statement that returns no rows to the end.
    bool run();
    // Ready to be bound and run again.
    void reset();

    // The column's value holds a whole number, or is null.
    bool isInteger(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    // The column's text; a null text only for NULL.
    QString text(int column) const;
    // The column's bytes, valid until the next step or reset.
    QByteArrayView blob(int column) const;

    // The row id of the row the connection inserted last.
    qint64 lastInsertId() const;
    QSqlError error() const { return m_error; }

private:
    bool failed(int code, const char *what);

    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QSqlError m_error;
    QByteArray m_ascii; // a text being bound, when it is ASCII
};

// A statement of SQLite's own, finalized when it goes: for the values Statement does not bind or read
// (UTF-8 texts, blobs), by SQLite's calls themselves.
struct StatementEnd
{
    void operator()(sqlite3_stmt *statement) const;
};
using OwnStatement = std::unique_ptr<sqlite3_stmt, StatementEnd>;

// Prepares `sql` into `statement`; SQLite's result code.
int prepare(sqlite3 *handle, const char *sql, OwnStatement &statement);

} // namespace history::sqlite
