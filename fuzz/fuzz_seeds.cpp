// SPDX-License-Identifier: MIT
// Writes the seed corpora: the sample market's pages in the markup form (listing pages of every
// category, edit pages), as each target reads its input.
#include "account.h"
#include "browser/markupform.h"
#include "download/worktextfile.h"
#include "download/worktextindex.h"
#include "outputs/csvwriter.h"
#include "pages.h"
#include "scan/statstable.h"
#include "shops/shopindex.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Cuts the page down to its body element, tags included, before markupForm. The 7 is the length of
// the closing tag: with the opening tag at 10 and the closing one at 50, the slice takes 47
// characters and ends at 57. Taking the last closing tag keeps a body whose own text contains one
// in full. A document without the pair, or with them in the wrong order, goes through whole.
QString paneMarkup(const QByteArray &document)
{
    const QString page = QString::fromUtf8(document);
    const qsizetype from = page.indexOf(u"<body>");
    const qsizetype to = page.lastIndexOf(u"</body>");
    return markupForm(
        from < 0 || to < from ? QStringView(page) : QStringView(page).sliced(from, to + 7 - from));
}

// Writes one seed, replacing a file of the same number: n = 7 gives seed-0007, and numbers above
// 9999 just get longer. The result of mkpath needs no check, as a missing folder makes the open
// fail; a short write also counts as failure.
bool save(const QString &folder, int n, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/seed-%1").arg(n, 4, 10, QLatin1Char('0')));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A stats table export of the works, as the tool writes it.
QByteArray exportOf(const QList<samplemarket::Work> &works)
{
    StatsTable table;
    for (const samplemarket::Work &w : works) {
        // The number is taken before the row exists, hence the + 1: the first row is 00001.
        const qsizetype r
            = table.appendRow(QString::number(table.rows() + 1).rightJustified(5, QLatin1Char('0')));
        table.setCell(r, StatsTable::Title, w.title);
        table.setCell(r, StatsTable::Page, QString::number(w.page).rightJustified(3, QLatin1Char('0')));
        table.setCell(r, StatsTable::Item, QStringLiteral("http://127.0.0.1:8080") + w.editPath());
        table.setCell(
            r, StatsTable::Saleable, w.isPrivate() ? QStringLiteral("Not Visible") : w.availability);
        // Padding never cuts: 7 becomes 0007, while 12345 stays as it is.
        table.setCell(r, StatsTable::Sales, QString::number(w.sales).rightJustified(4, QLatin1Char('0')));
        table.setCell(
            r, StatsTable::Comments, QString::number(w.comments).rightJustified(4, QLatin1Char('0')));
        table.setCell(
            r, StatsTable::Favourtings, QString::number(w.favoritings).rightJustified(4, QLatin1Char('0')));
        table.setCell(r, StatsTable::Views, QString::number(w.views).rightJustified(4, QLatin1Char('0')));
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    CsvWriter().write(table, &out);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const samplemarket::Account account = samplemarket::Account::generate(3,
        {{QStringLiteral("art"), 60}, {QStringLiteral("clothing"), 30}, {QStringLiteral("calendars"), 30},
            {QStringLiteral("writing"), 60}},
        10);
    // One counter serves all the folders, so numbers within a folder may have gaps, but no seed
    // overwrites another from the same run.
    int n = 0;
    // Once a save fails this stays false and the && skips every later save; the loops still run
    // out, and the failure is reported at the end.
    bool ok = true;
    // Shared by all categories and never reset, so each fuzz_worktextindex seed is a snapshot
    // taken after one more work has been set.
    WorkTextIndex index;
    for (const QString &category : samplemarket::categories()) {
        for (int p = 1; p <= account.pageCount(category); ++p) {
            const QByteArray document = samplemarket::listingPage(account, category, p);
            // The reader's first byte chooses the settings: writing selected, page number.
            const char settings = char(((p & 0x7f) << 1) | (category == QStringLiteral("writing") ? 1 : 0));
            const QByteArray markup = paneMarkup(document).toUtf8();
            // Page 3 of the writing category gets the byte 7, which the target splits into 7 & 1 =
            // writing and 7 >> 1 = page 3.
            ok = ok && save(root + QStringLiteral("/fuzz_listingreader"), n, settings + markup);
            const QString outer = QString::fromUtf8(document);
            // This target runs markupForm itself, so it gets the document unconverted, as raw
            // UTF-16: two bytes for each code unit.
            ok = ok
                && save(root + QStringLiteral("/fuzz_markupform"), n,
                    QByteArray(reinterpret_cast<const char *>(outer.utf16()), outer.size() * 2));
            ++n;
        }
        for (const samplemarket::Work &w : account.works(category).mid(0, 8)) {
            ok = ok
                && save(root + QStringLiteral("/fuzz_worktext"), n,
                    paneMarkup(samplemarket::editPage(w)).toUtf8());
            ok = ok
                && save(root + QStringLiteral("/fuzz_filetitle"), n,
                    QByteArray(reinterpret_cast<const char *>(w.title.utf16()), w.title.size() * 2));
            index.setWork(
                workTextFileName(w.title, {}), QStringLiteral("http://127.0.0.1:8080") + w.editPath());
            ok = ok && save(root + QStringLiteral("/fuzz_worktextindex"), n, index.toBytes());
            ++n;
        }
    }
    // Only the long run of zeros reaches the 16 bytes at which fuzz_numbers also tries its
    // percentage checks.
    const char *cells[]
        = {"0007", "1,234", " 12 ", "12,34", "1e5", "-3.5", "0000000000000000012", "Not Visible"};
    for (const char *c : cells)
        ok = ok && save(root + QStringLiteral("/fuzz_numbers"), n++, QByteArray(c));
    const char *roots[] = {"https://www.redbubble.com", "http://127.0.0.1:8080/", "https://host/path",
        "ftp://x", "HTTPS://Example.COM:443"};
    for (const char *r : roots)
        ok = ok && save(root + QStringLiteral("/fuzz_siteroot"), n++, QByteArray(r));
    // The export reader's first byte chooses how many bytes its device hands out at a time.
    const QString exports = root + QStringLiteral("/fuzz_exportreader");
    for (const QString &category : samplemarket::categories()) {
        const QByteArray csv = exportOf(account.works(category).mid(0, 12));
        // The target adds one to the low four bits, so n = 20 gives the byte 4 and pieces of 5
        // bytes.
        ok = ok && save(exports, n, char(n & 0x0F) + csv);
        ++n;
        // The older form, inner quotes as they are, with LF line ends and a byte-order mark.
        QByteArray older = csv;
        older.replace("\"\"", "\"").replace("\r\n", "\n");
        // The mark has to follow the step byte: the target strips that byte first, and the mark
        // then opens the file.
        ok = ok && save(exports, n, char(n & 0x0F) + QByteArray("\xEF\xBB\xBF") + older);
        ++n;
    }
    const QByteArray salesHeader
        = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination "
          "Country,Destination State,Status,Quantity,Retail Price (USD),Manufacturing "
          "Price (USD),Artist Margin (USD)\n";
    // The first entry repeats a line exactly, and the target expects a first merge to count every
    // line read as new, twins included. The others bring doubled quotes with a CR LF ending, and a
    // quoted field with a comma and a line break, so that one record spans two lines.
    const char *salesLines[] = {
        " 3 Aug 23, 5 Aug 23,Tom &amp; Jerry&#39;s Day Out,1001,Sticker,United States,Australia,none,paid,2,"
        "6.32,3.10,1.26\n 3 Aug 23, 5 Aug 23,Tom &amp; Jerry&#39;s Day Out,1001,Sticker,United States,"
        "Australia,none,paid,2,6.32,3.10,1.26\n",
        " 9 Sep 23,N/A,\"\"\"Maid of Heaven\"\"-Sir John Everett Millais\",1002,Art Print,Australia,United "
        "Kingdom,Select a region...,pending,1,30.00,18.50,6.00\r\n",
        "27 Oct 23,N/A,Harbour at Dusk ,1003,Poster,\"Cancelled: see the help centre,\nplease\",United "
        "States,"
        "California,cancelled,1,20.00,12.00,-4.00\n14 Nov 23,16 Nov 23,&#x1F98A; &quot;Fox&quot;,1004,Mug,"
        "United States,United States,New York,to be paid,3,9.00,4.50,1.80\n",
    };
    for (const char *l : salesLines)
        ok = ok && save(root + QStringLiteral("/fuzz_salesreport"), n++, salesHeader + l);
    // The list of shops: its first byte chooses the folders on disk (alpha, beta, my-shop, ...).
    shops::ShopIndex shopIndex
        = shops::ShopIndex::fromFolders({QStringLiteral("alpha"), QStringLiteral("beta")});
    ok = ok && save(root + QStringLiteral("/fuzz_shopindex"), n++, char(0x03) + shopIndex.toBytes());
    // Index 0 is the shop with no folder of its own; the two folders given above follow it.
    shopIndex.shops[1].name = QStringLiteral("Café Ünïcorn");
    shopIndex.shops[2].siteRoot = QStringLiteral("http://127.0.0.1:8080");
    shopIndex.lastUsed = QStringLiteral("beta");
    // 0x07 sets the bits of alpha, beta and my-shop, so the disk holds a folder that the written
    // list lacks.
    ok = ok && save(root + QStringLiteral("/fuzz_shopindex"), n++, char(0x07) + shopIndex.toBytes());
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: could not write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
