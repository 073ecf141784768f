// SPDX-License-Identifier: MIT
#include "history/store/sqlitestatement.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace history::sqlite {

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    // QtSql gives the native handle inside a QVariant. The type name is compared before the cast,
    // so a connection of another driver ends in null and not in a pointer read as the wrong type.
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

QSqlError errorOf(sqlite3 *handle, int code, const QString &what)
{
    // sqlite3_errmsg tells of the latest call on the connection, so this has to run before another
    // call on the same handle. Without a handle only the general text of the code can be had.
    const QString said
        = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(code));
    // The code travels as decimal text because storeFault() parses it back: 5 goes in as "5" and
    // comes out there as Locked.
    return QSqlError(what, said, QSqlError::StatementError, QString::number(code));
}

void StatementEnd::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

int prepare(sqlite3 *handle, const char *sql, OwnStatement &statement)
{
    sqlite3_stmt *made = nullptr;
    const int rc = handle ? sqlite3_prepare_v2(handle, sql, -1, &made, nullptr) : SQLITE_MISUSE;
    // `made` is still null when the handle is null or the SQL does not compile, so the statement
    // held before is finalized and `statement` ends up empty.
    statement.reset(made);
    return rc;
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

bool Statement::failed(int code, const char *what)
{
    m_error = errorOf(m_handle, code, QString::fromLatin1(what));
    return false;
}

bool Statement::prepare(sqlite3 *handle, const char *sql)
{
    // Lets one object be prepared again without leaking its former statement; finalizing null does
    // nothing.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_handle = handle;
    m_error = QSqlError();
    if (!handle) {
        // Carries no native code, so storeFault() finds no number in it and answers Other.
        m_error = QSqlError(u"Unable to execute statement"_s, u"the history's connection is not SQLite's"_s,
            QSqlError::ConnectionError);
        return false;
    }
    const int rc = sqlite3_prepare_v2(handle, sql, -1, &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite sets the pointer to null when it cannot compile, so this finalize does nothing
        // and failed() still reads the message of the prepare.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return failed(rc, "Unable to execute statement");
    }
    return true;
}

void Statement::bind(int place, qint64 value)
{
    sqlite3_bind_int64(m_statement, place, value);
}

void Statement::bindUtf8(int place, QByteArrayView utf8)
{
    // An empty view may hold a null pointer, which SQLite would take for NULL.
    static const char empty[] = "";
    sqlite3_bind_text64(m_statement, place, utf8.isEmpty() ? empty : utf8.data(), sqlite3_uint64(utf8.size()),
        SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bindNull(int place)
{
    sqlite3_bind_null(m_statement, place);
}

void Statement::bind(int place, const QString &text)
{
    // A null pointer would bind NULL, not the empty text.
    static const char16_t empty[] = u"";
    if (text.isEmpty()) {
        sqlite3_bind_text16(m_statement, place, empty, 0, SQLITE_TRANSIENT);
        return;
    }
    // ASCII goes in as the bytes SQLite keeps, without its conversion; any other text as UTF-16,
    // which SQLite converts as it always has (a lone surrogate too).
    const auto *from = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    m_ascii.resize(size);
    char *to = m_ascii.data();
    // Gathers the bits of every unit, so one test after the loop tells whether all were ASCII: a
    // single "é" (0xE9) lifts it past 0x7F, and the narrowed copy is then left unused.
    char16_t all = 0;
    for (qsizetype i = 0; i < size; ++i) {
        all |= from[i];
        to[i] = char(from[i]);
    }
    if (all < 0x80)
        sqlite3_bind_text(m_statement, place, to, int(size), SQLITE_TRANSIENT);
    else
        sqlite3_bind_text16(m_statement, place, from, int(size * 2), SQLITE_TRANSIENT);
}

void Statement::bindBlob(int place, QByteArrayView bytes)
{
    // A null pointer would bind NULL, not the empty blob.
    static const char empty = 0;
    sqlite3_bind_blob(
        m_statement, place, bytes.isEmpty() ? &empty : bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
}

bool Statement::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // A cleared error is how run() and other callers tell the end of the rows from a failure,
        // as both return false.
        m_error = QSqlError();
        return false;
    }
    return failed(rc, "Unable to fetch row");
}

bool Statement::run()
{
    // Rows, if there are any, are stepped over. The outcome is taken from m_error, which the reset
    // below leaves alone, so error() still tells why after a false.
    while (next()) { }
    const bool ok = !m_error.isValid();
    sqlite3_reset(m_statement);
    return ok;
}

void Statement::reset()
{
    // Bound values outlive a reset: a place that is not bound again runs with its former value.
    sqlite3_reset(m_statement);
}

bool Statement::isInteger(int column) const
{
    // Ask this before text() reads the same column, since SQLite leaves the type undefined once a
    // value has been converted.
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const
{
    // NULL reads as 0 here; isNull() tells the two apart.
    return sqlite3_column_int64(m_statement, column);
}

QString Statement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    const int size = sqlite3_column_bytes(m_statement, column);
    // An empty text is a text, not a null one.
    if (size == 0)
        return QStringLiteral("");
    unsigned char all = 0;
    for (int i = 0; i < size; ++i)
        all |= bytes[i];
    // ASCII reads as it is; any other text as SQLite converts it, which gives back whatever went in
    // as UTF-16 (a lone surrogate too).
    if (all < 0x80)
        return QString::fromLatin1(reinterpret_cast<const char *>(bytes), size);
    // This call may convert the value in place and so invalidate `bytes`, which is not read past
    // this point. The size that follows counts bytes, two to a UTF-16 unit.
    const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(m_statement, column));
    const int bytes16 = sqlite3_column_bytes16(m_statement, column);
    return data ? QString::fromUtf16(data, bytes16 / 2) : QString();
}

QByteArrayView Statement::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    const int bytes = sqlite3_column_bytes(m_statement, column);
    // SQLite returns a null pointer for a blob of no bytes too, so it reads the same as NULL.
    return data ? QByteArrayView(static_cast<const char *>(data), bytes) : QByteArrayView();
}

qint64 Statement::lastInsertId() const
{
    // Belongs to the connection, so read it before another statement inserts a row.
    return sqlite3_last_insert_rowid(m_handle);
}

} // namespace history::sqlite
