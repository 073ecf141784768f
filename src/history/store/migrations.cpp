// SPDX-License-Identifier: MIT
#include "migrations.h"

#include "history/scans/scanlayout.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace history {

namespace {

bool readingsIntoLists(const QSqlDatabase &db, QSqlError *error)
{
    return layout::migrateReadings(db, u"readings_by_scan"_s, error);
}

} // namespace

// Each step takes the schema from its index to the next version; the file's user_version says how
// many have been applied. A step is never changed once released: a new version adds a step.
const QList<MigrationStep> &migrationSteps()
{
    static const QList<MigrationStep> steps = {
        // 0 -> 1: scans, the works by their address, and every reading of a work by a scan.
        {
            u"CREATE TABLE scans ("
            "  id INTEGER PRIMARY KEY,"
            "  category TEXT NOT NULL,"
            "  number INTEGER NOT NULL,"
            "  taken_at INTEGER NOT NULL," // milliseconds since 1970-01-01 UTC
            "  include_private INTEGER NOT NULL,"
            "  public_works INTEGER NOT NULL, public_views INTEGER NOT NULL, public_sales INTEGER NOT NULL,"
            "  private_works INTEGER NOT NULL, private_views INTEGER NOT NULL, private_sales INTEGER NOT "
            "NULL,"
            "  UNIQUE (category, number))"_s,
            u"CREATE TABLE works (id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE)"_s,
            u"CREATE TABLE readings ("
            "  scan_id INTEGER NOT NULL REFERENCES scans (id),"
            "  position INTEGER NOT NULL,"
            "  work_id INTEGER NOT NULL REFERENCES works (id),"
            "  seq TEXT NOT NULL, title TEXT NOT NULL, page TEXT NOT NULL, item TEXT NOT NULL,"
            "  saleable TEXT NOT NULL, private INTEGER NOT NULL,"
            "  sales INTEGER NOT NULL, sales_text TEXT NOT NULL,"
            "  comments INTEGER NOT NULL, comments_text TEXT NOT NULL,"
            "  favourites INTEGER NOT NULL, favourites_text TEXT NOT NULL,"
            "  views INTEGER NOT NULL, views_text TEXT NOT NULL,"
            "  PRIMARY KEY (scan_id, position)) WITHOUT ROWID"_s,
            u"CREATE INDEX readings_by_work ON readings (work_id, scan_id)"_s,
        },
        // 1 -> 2: imported exports, so a file is not imported twice; scans found by date.
        {
            u"CREATE TABLE imports ("
            "  scan_id INTEGER PRIMARY KEY REFERENCES scans (id),"
            "  sha256 TEXT NOT NULL UNIQUE,"
            "  file_name TEXT NOT NULL,"
            "  older_form INTEGER NOT NULL)"_s,
            u"CREATE INDEX scans_by_time ON scans (category, taken_at, id)"_s,
        },
        // 2 -> 3: a reading is written when it changed, and each scan keeps the list of the readings
        // it shows (scanlayout.h); the readings of schema 2 move into that form.
        {
            {
                u"ALTER TABLE readings RENAME TO readings_by_scan"_s,
                u"CREATE TABLE readings ("
                "  id INTEGER PRIMARY KEY,"
                "  scan_id INTEGER NOT NULL REFERENCES scans (id)," // the scan that wrote it
                "  position INTEGER NOT NULL," // its place in that scan
                "  work_id INTEGER NOT NULL REFERENCES works (id),"
                "  seq TEXT NOT NULL, title TEXT NOT NULL, page TEXT NOT NULL, item TEXT NOT NULL,"
                "  saleable TEXT NOT NULL, private INTEGER NOT NULL,"
                "  sales INTEGER NOT NULL, sales_text TEXT NOT NULL,"
                "  comments INTEGER NOT NULL, comments_text TEXT NOT NULL,"
                "  favourites INTEGER NOT NULL, favourites_text TEXT NOT NULL,"
                "  views INTEGER NOT NULL, views_text TEXT NOT NULL,"
                "  fingerprint BLOB NOT NULL)"_s, // what a later scan is compared by
                u"CREATE TABLE work_lists (id INTEGER PRIMARY KEY, digest BLOB NOT NULL UNIQUE, "
                "works BLOB NOT NULL)"_s,
                u"CREATE TABLE scan_works (scan_id INTEGER PRIMARY KEY REFERENCES scans (id), "
                "list_id INTEGER NOT NULL REFERENCES work_lists (id))"_s,
            },
            readingsIntoLists,
            {
                u"DROP TABLE readings_by_scan"_s,
                u"CREATE INDEX readings_by_work ON readings (work_id)"_s,
            },
        },
        // 3 -> 4: the lines of the sales reports taken in: new tables and indexes only, no existing
        // table touched.
        QStringList {
            // Each report taken in: the lines it gave or changed point to it.
            u"CREATE TABLE sales_reports ("
            "  id INTEGER PRIMARY KEY,"
            "  file_name TEXT NOT NULL,"
            "  imported_at INTEGER NOT NULL," // milliseconds since 1970-01-01 UTC
            "  currency TEXT NOT NULL,"
            "  new_lines INTEGER NOT NULL, known_lines INTEGER NOT NULL, updated_lines INTEGER NOT NULL)"_s,
            // The texts of the lines, each once: a report repeats a few products, countries and statuses
            // and one title per work over thousands of lines.
            u"CREATE TABLE sales_texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE)"_s,
            // One row per line identity, as the report that gave or last changed it wrote it, kept in
            // the order the earnings read: by order date, then identity (which holds the date, so it is
            // unique alone). Days are Julian day numbers; prices are cents; texts are sales_texts'.
            u"CREATE TABLE sales_lines ("
            "  order_day INTEGER NOT NULL,"
            "  identity TEXT NOT NULL,"
            "  report_id INTEGER NOT NULL REFERENCES sales_reports (id),"
            "  line_number INTEGER NOT NULL,"
            "  ship_day INTEGER,"
            "  work_text_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  order_number INTEGER NOT NULL,"
            "  product_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  fulfilment_country_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  destination_country_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  destination_state_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  status_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  quantity INTEGER NOT NULL, retail_price INTEGER NOT NULL,"
            "  manufacturing_price INTEGER NOT NULL, artist_margin INTEGER NOT NULL,"
            "  currency_id INTEGER NOT NULL REFERENCES sales_texts (id),"
            "  PRIMARY KEY (order_day, identity)) WITHOUT ROWID"_s,
            // The packed form of the lines (sales/salescodec.h): per range of order days, how many lines and
            // their values, in the table's order.
            u"CREATE TABLE sales_packed (range_start INTEGER PRIMARY KEY, lines INTEGER NOT NULL, data BLOB NOT NULL)"_s,
            // One row while the packed form holds every line of the table: its layout and how many.
            u"CREATE TABLE sales_packed_state ("
            "  id INTEGER PRIMARY KEY CHECK (id = 1), format INTEGER NOT NULL, lines INTEGER NOT NULL)"_s,
            u"INSERT INTO sales_packed_state (id, format, lines) VALUES (1, 1, 0)"_s,
            // The texts packed as well, for the read that needs them all: ids and UTF-16 units.
            u"CREATE TABLE sales_texts_packed ("
            "  id INTEGER PRIMARY KEY CHECK (id = 1), texts INTEGER NOT NULL, data BLOB NOT NULL)"_s,
            u"INSERT INTO sales_texts_packed (id, texts, data) VALUES (1, 0, x'')"_s,
            // A change the writer does not make itself leaves the packed form behind: it is no longer read.
            u"CREATE TRIGGER sales_lines_inserted AFTER INSERT ON sales_lines "
            "BEGIN DELETE FROM sales_packed_state; END"_s,
            u"CREATE TRIGGER sales_lines_updated AFTER UPDATE ON sales_lines "
            "BEGIN DELETE FROM sales_packed_state; END"_s,
            u"CREATE TRIGGER sales_lines_deleted AFTER DELETE ON sales_lines "
            "BEGIN DELETE FROM sales_packed_state; END"_s,
            u"CREATE TRIGGER sales_texts_inserted AFTER INSERT ON sales_texts "
            "BEGIN DELETE FROM sales_texts_packed; END"_s,
            // The packed lines make their identities again from their texts.
            u"CREATE TRIGGER sales_texts_updated AFTER UPDATE ON sales_texts "
            "BEGIN DELETE FROM sales_texts_packed; DELETE FROM sales_packed_state; END"_s,
            u"CREATE TRIGGER sales_texts_deleted AFTER DELETE ON sales_texts "
            "BEGIN DELETE FROM sales_texts_packed; DELETE FROM sales_packed_state; END"_s,
        },
    };
    return steps;
}

bool applySchemaSteps(const QSqlDatabase &db, int fromVersion, QSqlError *error)
{
    const QList<MigrationStep> &steps = migrationSteps();
    Q_ASSERT(steps.size() == kSchemaVersion);
    QSqlQuery q(db);
    const auto failed = [&] {
        *error = q.lastError();
        return false;
    };
    for (int version = fromVersion; version < kSchemaVersion; ++version) {
        const MigrationStep &step = steps.at(version);
        for (const QString &statement : step.before) {
            if (!q.exec(statement))
                return failed();
        }
        if (step.code && !step.code(db, error))
            return false;
        for (const QString &statement : step.after) {
            if (!q.exec(statement))
                return failed();
        }
    }
    // The version is a number of our own, not outside text; PRAGMA takes no bound values.
    if (!q.exec(u"PRAGMA user_version = "_s + QString::number(kSchemaVersion)))
        return failed();
    return true;
}

} // namespace history
