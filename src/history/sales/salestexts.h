// SPDX-License-Identifier: MIT
#pragma once
// The texts of the sales lines, each kept once in sales_texts, and their packed form
// (sales_texts_packed, one row): for each text its id and its length in UTF-16 units, both as the
// packed lines write unsigned numbers (salescodec.h), then its UTF-16 units, little-endian; the row's
// `texts` says how many. A blob that ends early, holds more, or names a length beyond what is left
// is not read: the table is read instead, and the next import packs the texts again.

#include "history/store/sqlitestatement.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlError>
#include <QString>

namespace history::sales {

// The texts of the sales lines (titles, products, countries, states, statuses, currencies), each
// kept once in sales_texts and known by its id.
class SalesTexts
{
public:
    explicit SalesTexts(sqlite3 *handle);

    // Every text the history holds, at once: a read of the lines needs them all. A writer finds
    // them by their text as well.
    enum class Use { Reading, Writing };
    bool loadAll(Use use);
    // The id of `text`, added to the history when it does not hold it yet.
    bool idOf(const QString &text, qint64 &id);
    // The text of `id`; none when the history holds no such text.
    const QString *textOf(qint64 id) const;
    // The Work text of `id` with its character references decoded, once for all its lines; null
    // when the history holds no such text. Valid until the next call.
    const QString &workOf(qint64 id) const;
    QSqlError error() const { return m_error; }
    // Writes the texts' packed form again when a text was added, or when it had been forgotten.
    bool savePacked();

private:
    bool loadPacked(QList<QPair<qint64, QString>> &all, qint64 &largest, bool &read);
    bool loadTable(QList<QPair<qint64, QString>> &all, qint64 &largest);
    bool index(const QList<QPair<qint64, QString>> &all, qint64 largest, Use use);

    sqlite3 *m_handle;
    QHash<QString, qint64> m_ids;
    QHash<qint64, QString> m_texts;
    mutable QHash<qint64, QString> m_works;
    // Once loaded, the texts by id as well: SQLite numbers them from 1 without gaps, unless a hand
    // has deleted or numbered some; the read of the lines looks up seven a line.
    QList<QString> m_byId;
    mutable QList<QString> m_worksById;
    mutable QList<bool> m_workDecoded;
    const QString m_empty = QStringLiteral("");
    const QString m_none;
    bool m_loaded = false;
    bool m_packedRead = false; // whether the texts came from their packed form
    bool m_added = false; // a text was added since they were loaded
    sqlite::Statement m_find;
    sqlite::Statement m_add;
    QSqlError m_error;
};

} // namespace history::sales
