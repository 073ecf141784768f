// SPDX-License-Identifier: MIT
#include "salestexts.h"

#include "earnings/unescape.h"

#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace history::sales {

using sqlite::OwnStatement;
using sqlite::prepare;

SalesTexts::SalesTexts(sqlite3 *handle)
    : m_handle(handle)
{
}

// Gives each text with its id from the one packed row, and the largest id among them. False is
// kept for an SQLite error; a row that is absent or does not decode returns true with `read` still
// false, which sends loadAll to the table.
bool SalesTexts::loadPacked(QList<QPair<qint64, QString>> &all, qint64 &largest, bool &read)
{
    read = false;
    OwnStatement q;
    int rc = prepare(m_handle, "SELECT texts, data FROM sales_texts_packed WHERE id = 1", q);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE)
        return true; // forgotten: the table is read
    if (rc != SQLITE_ROW) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to fetch row"_s);
        return false;
    }
    if (sqlite3_column_type(q.get(), 0) != SQLITE_INTEGER)
        return true;
    const qint64 count = sqlite3_column_int64(q.get(), 0);
    const auto *data = static_cast<const uchar *>(sqlite3_column_blob(q.get(), 1));
    const qsizetype size = sqlite3_column_bytes(q.get(), 1);
    // Each text: its id and its length in units as the packed lines write numbers, then its UTF-16
    // units, little-endian.
    qsizetype at = 0;
    // Seven bits a byte, lowest first, the top bit set while more follow: the bytes AC 02 give 44
    // + (2 << 7) = 300. False when the data end inside a number or a tenth byte still asks for
    // more.
    const auto take = [&](quint64 &value) {
        value = 0;
        for (int shift = 0; shift < 64 && at < size; shift += 7) {
            const uchar byte = data[at++];
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    };
    // The count comes from the stored row, so the room set aside for it is bounded; beyond 1048576
    // texts the list grows as it is filled.
    all.reserve(qsizetype(std::clamp<qint64>(count, 0, qint64(1) << 20)));
    largest = 0;
    for (qint64 i = 0; i < count; ++i) {
        quint64 id = 0;
        quint64 length = 0;
        // The bytes left are halved, since doubling a huge length could overflow: with 7 bytes
        // left, 3 units pass and 4 do not.
        if (!take(id) || !take(length) || id > quint64(std::numeric_limits<qint64>::max())
            || length > quint64(size - at) / 2) {
            all.clear();
            return true;
        }
        QString text(qsizetype(length), Qt::Uninitialized);
        qFromLittleEndian<quint16>(data + at, qsizetype(length), text.data());
        at += qsizetype(length) * 2;
        // A null text only for NULL, which the table does not hold.
        if (text.isNull())
            text = m_empty;
        largest = std::max(largest, qint64(id));
        all.append({qint64(id), std::move(text)});
    }
    // Bytes left over mean that the count and the data disagree, so none of the texts are used.
    if (at != size) {
        all.clear();
        return true;
    }
    read = true;
    return true;
}

bool SalesTexts::savePacked()
{
    // Until loadAll has run, m_texts holds just the texts met so far, and packing those would lose
    // the others. A packed form that was read and had nothing added to it still stands.
    if (!m_loaded || (m_packedRead && !m_added))
        return true;
    QByteArray data;
    // 64 bits at seven a byte take at most ten bytes.
    char number[10];
    const auto put = [&](quint64 value) {
        int n = 0;
        while (value >= 0x80) {
            number[n++] = char(value | 0x80);
            value >>= 7;
        }
        number[n++] = char(value);
        data.append(number, n);
    };
    qint64 count = 0;
    for (auto it = m_texts.constBegin(); it != m_texts.constEnd(); ++it) {
        // loadPacked turns down an id beyond the qint64 range, which a negative one becomes as
        // quint64. Skipping it leaves the count short, and the check after the loop sees that.
        if (it.key() < 0)
            continue; // none the writer makes; the table is read then
        put(quint64(it.key()));
        put(quint64(it.value().size()));
        // UTF-16 in little-endian order on every machine.
        const qsizetype at = data.size();
        data.resize(at + it.value().size() * 2);
        qToLittleEndian<quint16>(it.value().constData(), it.value().size(), data.data() + at);
        ++count;
    }
    // Not every text could be packed, so the row goes: an older one left in place would be read as
    // if it were whole.
    if (count != m_texts.size()) {
        sqlite::Statement forget;
        if (!forget.prepare(m_handle, "DELETE FROM sales_texts_packed") || !forget.run()) {
            m_error = forget.error();
            return false;
        }
        return true;
    }
    OwnStatement q;
    int rc = prepare(
        m_handle, "INSERT OR REPLACE INTO sales_texts_packed (id, texts, data) VALUES (1, ?1, ?2)", q);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(q.get(), 1, count);
        // SQLITE_STATIC makes SQLite use these bytes without copying them, so `data` has to stay
        // unchanged until the step is done.
        sqlite3_bind_blob64(q.get(), 2, data.constData(), quint64(data.size()), SQLITE_STATIC);
        rc = sqlite3_step(q.get());
    }
    if (rc != SQLITE_DONE) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to execute statement"_s);
        return false;
    }
    m_packedRead = true;
    m_added = false;
    return true;
}

// Tries the packed form first and the table after it. Once loaded, a further call does nothing, so
// the `use` of the first one stands.
bool SalesTexts::loadAll(Use use)
{
    if (m_loaded)
        return true;
    QList<QPair<qint64, QString>> all;
    qint64 largest = 0;
    if (!loadPacked(all, largest, m_packedRead))
        return false;
    if (!m_packedRead)
        all.clear();
    if (!m_packedRead && !loadTable(all, largest))
        return false;
    return index(all, largest, use);
}

bool SalesTexts::loadTable(QList<QPair<qint64, QString>> &all, qint64 &largest)
{
    OwnStatement q;
    int rc = prepare(m_handle, "SELECT id, text FROM sales_texts", q);
    if (rc != SQLITE_OK) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to execute statement"_s);
        return false;
    }
    // A packed form given up halfway may have left its own largest id here.
    largest = 0;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(q.get(), 0);
        // The text is asked for before its size, so that the size is that of the UTF-8 form.
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(q.get(), 1));
        QString text = QString::fromUtf8(utf8, sqlite3_column_bytes(q.get(), 1));
        // A null text only for NULL.
        if (utf8 && text.isNull())
            text = m_empty;
        largest = std::max(largest, id);
        all.append({id, std::move(text)});
    }
    if (rc != SQLITE_DONE) {
        m_error = sqlite::errorOf(m_handle, rc, u"Unable to fetch row"_s);
        return false;
    }
    return true;
}

bool SalesTexts::index(const QList<QPair<qint64, QString>> &all, qint64 largest, Use use)
{
    // A list by id is used while its gaps stay small against the texts: 1000 texts allow ids up to
    // 3024. Beyond that one stray high id would cost a place for each number below it, and the
    // hash serves instead.
    const bool dense = largest <= 2 * all.size() + 1024;
    if (dense) {
        m_byId.resize(largest + 1);
        for (const auto &[id, text] : std::as_const(all)) {
            if (id >= 0)
                m_byId[id] = text;
        }
        m_worksById.resize(m_byId.size());
        m_workDecoded.resize(m_byId.size(), false);
    }
    // Writing needs the hash even beside the list, because savePacked packs from it.
    if (use == Use::Writing || !dense) {
        m_texts.reserve(all.size());
        for (const auto &[id, text] : std::as_const(all))
            m_texts.insert(id, text);
    }
    if (use == Use::Writing) {
        m_ids.reserve(all.size());
        for (const auto &[id, text] : std::as_const(all))
            m_ids.insert(text, id);
    }
    m_loaded = true;
    return true;
}

// Looks among the texts in memory, then in the table unless all were loaded, and adds the text as
// a new row if neither has it. Either way it is remembered, so the next call for it needs no
// query.
bool SalesTexts::idOf(const QString &text, qint64 &id)
{
    // A null text shares the id of m_empty, so NULL is never bound.
    const QString &value = text.isNull() ? m_empty : text;
    const auto it = m_ids.constFind(value);
    if (it != m_ids.constEnd()) {
        id = it.value();
        return true;
    }
    // Every text the history holds is known once they are loaded.
    if (!m_loaded) {
        if (!m_find.isPrepared() && !m_find.prepare(m_handle, "SELECT id FROM sales_texts WHERE text = ?1")) {
            m_error = m_find.error();
            return false;
        }
        m_find.bind(1, value);
        const bool found = m_find.next();
        if (found)
            id = m_find.integer(0);
        m_find.reset();
        if (m_find.error().isValid()) {
            m_error = m_find.error();
            return false;
        }
        if (found) {
            m_ids.insert(value, id);
            m_texts.insert(id, value);
            return true;
        }
    }
    if (!m_add.isPrepared() && !m_add.prepare(m_handle, "INSERT INTO sales_texts (text) VALUES (?1)")) {
        m_error = m_add.error();
        return false;
    }
    m_add.bind(1, value);
    if (!m_add.run()) {
        m_error = m_add.error();
        return false;
    }
    id = m_add.lastInsertId();
    // Makes the next savePacked write the packed form again.
    m_added = true;
    m_ids.insert(value, id);
    m_texts.insert(id, value);
    return true;
}

// Null for an unknown id. The pointer leads into the containers here, so it must not be held
// across a call to idOf, which may move the hash's entries.
const QString *SalesTexts::textOf(qint64 id) const
{
    // A place left empty by the gaps holds a null text; every text kept is non-null.
    if (id >= 0 && id < m_byId.size()) {
        const QString &text = m_byId.at(id);
        return text.isNull() ? nullptr : &text;
    }
    // The list does not grow with idOf: loaded with a largest id of 500 it ends there, and a text
    // added as 501 is found here.
    const auto it = m_texts.constFind(id);
    return it == m_texts.constEnd() ? nullptr : &it.value();
}

// Decodes a work's text on first use and keeps the result. An unknown id gives m_none and is not
// remembered.
const QString &SalesTexts::workOf(qint64 id) const
{
    if (id >= 0 && id < m_worksById.size()) {
        if (!m_workDecoded.at(id)) {
            const QString *text = textOf(id);
            if (!text)
                return m_none;
            QString work = earnings::unescapeWorkText(*text);
            // When decoding changes nothing, the copy kept shares its characters with the stored
            // text.
            m_worksById[id] = work == *text ? *text : work;
            m_workDecoded[id] = true;
        }
        return m_worksById.at(id);
    }
    auto it = m_works.constFind(id);
    if (it == m_works.constEnd()) {
        const QString *text = textOf(id);
        if (!text)
            return m_none;
        QString work = earnings::unescapeWorkText(*text);
        it = m_works.insert(id, work == *text ? *text : work);
    }
    return it.value();
}

} // namespace history::sales
