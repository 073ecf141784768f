// SPDX-License-Identifier: MIT
#include "pages.h"

using namespace Qt::StringLiterals;

namespace samplemarket {

namespace {

// Builds every page as an HTML string and returns it as UTF-8, matching the charset its head
// declares. The page functions assemble the content, and this function wraps it in the shared
// frame. It escapes the title itself but inserts the content as markup, so callers pass a raw
// title and must escape any text within the content first. Nothing is kept between calls; listing
// pages take their rows and totals from the Account they are given.
QByteArray document(const QString &title, const QString &content)
{
    // Nothing after </html>: whitespace there would move into the body's last text.
    const QString page = u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"_s
        % escapeText(title) % u" | Sample Market</title>\n</head>\n<body>\n<div id=\"wrapper\">\n" % content
        % u"</div>\n</body></html>";
    return page.toUtf8();
}

// Only a count of exactly 1 takes the singular: 0 gives "0 sales", 1 gives "1 sale" and 1200 gives
// "1,200 sales".
QString countItem(qint64 count, QStringView one, QStringView many)
{
    return groupedCount(count) % u' ' % (count == 1 ? one : many);
}

// An HTML parser drops one line feed right after <textarea>; a text that begins with one gets a spare.
QString textareaContent(const QString &text)
{
    return (text.startsWith(u'\n') ? u"\n"_s : QString()) % escapeText(text);
}

} // namespace

// Works through the text once, character by character, so the ampersands it writes are not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c". Double quotes stay as they are, so use escapeAttribute()
// inside an attribute.
QString escapeText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out.append(u"&amp;");
            break;
        case u'<':
            out.append(u"&lt;");
            break;
        case u'>':
            out.append(u"&gt;");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QString escapeAttribute(QStringView value)
{
    // Quotes are replaced after the other characters; the other way round, the ampersand of &quot;
    // would itself be escaped.
    return escapeText(value).replace(u'"', u"&quot;"_s);
}

QString groupedCount(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // "1234,567" and then "1,234,567". With three digits or fewer the loop does not run.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    // The sign is added after the grouping. Counted as a digit, it would turn -123 into "-,123".
    if (count < 0)
        digits.prepend(u'-');
    return digits;
}

QString listingPath(const QString &category, int page)
{
    const QString path = u"/mybubble/"_s % category;
    // The first page has a single address without a query, and a page number below 1 gives that
    // address too.
    return page <= 1 ? path : path % u"?page=" % QString::number(page);
}

// Writes the items in a fixed order: title, availability, sales, comments, favoritings, then views
// if the row has them. A work without availability still gets its created_at item, only with no
// text in it, so the later items keep their places.
QString listingRow(const Work &w)
{
    QString row = u"<tr>\n<td class=\"thumb\"><img src=\""_s % w.thumbPath() % u"\" alt=\"\"></td>\n"
        % u"<td class=\"details\"><ul>\n<li class=\"title\"><a href=\"" % escapeAttribute(w.editPath())
        % u"\">" % escapeText(w.title) % u"</a>"
        % (w.unpublished ? QStringView(u" <span class=\"publication_state\">(unpublished)</span>")
                         : QStringView())
        % u"\n</li>\n<li class=\"created_at\">" % escapeText(w.availability) % u"\n</li>\n<li>"
        % countItem(w.sales, u"sale", u"sales") % u"\n</li>\n<li>";
    const QString comments = countItem(w.comments, u"comment", u"comments");
    if (w.commentsAsLink)
        row += u"<a href=\""_s % escapeAttribute(w.publicPath()) % u"#comments\">" % comments % u"</a>";
    else
        row += comments;
    // The site does not inflect this word.
    row += u"\n</li>\n<li>"_s % groupedCount(w.favoritings) % u" favoritings\n</li>\n";
    // Both branches must close the list and the cell, since the optional views item is the last
    // one in them.
    if (w.hasViewsLine)
        row += u"<li>"_s % countItem(w.views, u"view", u"views") % u" </li></ul></td>\n";
    else
        row += u"</ul></td>\n"_s;
    row += u"</tr>\n"_s;
    return row;
}

QByteArray listingPage(const Account &account, const QString &category, int page)
{
    // The totals cover the whole category, so the stats block is the same on each of its pages,
    // whichever rows follow.
    const Totals t = account.totals(category);
    QString content = u"<h1>Your "_s % escapeText(category) % u"</h1>\n<div id=\"stats\">"
        % groupedCount(t.total) % u" total, " % groupedCount(t.publicCount) % u" public, "
        % groupedCount(t.privateCount) % u" private, " % groupedCount(t.views) % u" views</div>\n"
        % u"<table class=\"works\"><tbody>\n";
    for (const Work &w : account.worksOnPage(category, page))
        content += listingRow(w);
    content += u"</tbody></table>\n"_s;
    // The last page has no link. With 60 works at 25 a page there are three pages, so page 2 links
    // to page 3 and page 3 to nothing. An empty category counts as one page and gets no link
    // either.
    if (page < account.pageCount(category)) {
        // The next item on a line of its own: readers find it by the start of its line.
        content += u"<ul class=\"pagination\">\n<li class=\"next\"><a href=\""_s
            % escapeAttribute(listingPath(category, page + 1)) % u"\">Next</a></li>\n</ul>\n";
    }
    return document(u"Your "_s % category, content);
}

QByteArray editPage(const Work &w)
{
    // Both text areas are written even when their text is empty, so the form has the same fields
    // for each kind of work.
    const QString content = u"<h1>Edit your work: <span>"_s % escapeText(w.title) % u"</span></h1>\n"
        % u"<form id=\"edit_work\" action=\"" % escapeAttribute(w.publicPath()) % u"\" method=\"post\">\n"
        % u"<p><label for=\"work_body\">Body</label></p>\n"
        % u"<p><textarea id=\"work_body\" name=\"work[body]\" rows=\"20\" cols=\"80\">"
        % textareaContent(w.body) % u"</textarea></p>\n"
        % u"<p><label for=\"work_description\">Description</label></p>\n"
        % u"<p><textarea id=\"work_description\" name=\"work[description]\" rows=\"5\" "
          u"cols=\"80\">"
        % textareaContent(w.description) % u"</textarea></p>\n</form>\n";
    return document(u"Edit your work"_s, content);
}

QByteArray publicPage(const Work &w)
{
    QString content = u"<h1>"_s % escapeText(w.title) % u"</h1>\n<p><img src=\"" % w.thumbPath()
        % u"\" alt=\"" % escapeAttribute(w.title) % u"\"></p>\n<div class=\"description\">"
        % escapeText(w.description) % u"</div>\n";
    // An HTML parser drops a line feed right after <pre> just as it does after <textarea>, so the
    // same helper keeps a leading empty line of the body.
    if (!w.body.isEmpty())
        content += u"<pre class=\"body\">"_s % textareaContent(w.body) % u"</pre>\n";
    content
        += u"<div id=\"comments\"><h2>"_s % countItem(w.comments, u"comment", u"comments") % u"</h2></div>\n";
    return document(w.title, content);
}

QByteArray homePage()
{
    return document(u"Welcome"_s,
        u"<h1>Sample Market</h1>\n"
        u"<p>A local stand-in for the marketplace, for demonstrations and tests.</p>\n"
        u"<p><a href=\"/signin\">Sign in</a></p>\n"_s);
}

QByteArray accountHomePage(const QString &user)
{
    QString content = u"<h1>Your account</h1>\n"_s;
    if (!user.isEmpty())
        content += u"<p class=\"user\">Signed in as <b>"_s % escapeText(user) % u"</b></p>\n";
    content += u"<ul class=\"categories\">\n"_s;
    for (const QString &category : categories()) {
        QString caption = category;
        // Changes a copy, so the link keeps the lower-case category name while the caption reads
        // "Art". Indexing the first character needs a category name that is not empty.
        caption[0] = caption.at(0).toUpper();
        content += u"<li><a href=\""_s % listingPath(category, 1) % u"\">" % caption % u"</a></li>\n";
    }
    content += u"</ul>\n<p><a href=\"/sales\">Sales</a></p>\n"_s;
    return document(u"Your account"_s, content);
}

QByteArray signInPage(
    const QString &demoUser, const QString &demoPassword, bool failed, const QString &typedUser)
{
    // Passes a list of one on to the other overload, so both forms share their markup. The seed
    // stays at its default, which does not matter because the form shows only names and passwords.
    return signInPage(QList<AccountSettings> {{demoUser, demoPassword}}, failed, typedUser);
}

QByteArray signInPage(const QList<AccountSettings> &accounts, bool failed, const QString &typedUser)
{
    QString demo = accounts.size() == 1 ? u"Demo account: "_s : u"Demo accounts: "_s;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        // The separator goes before each account but the first, so two accounts are joined by one
        // "; " and a single one has none.
        demo += (i > 0 ? u"; "_s : QString()) % u"user name <code>" % escapeText(accounts.at(i).user)
            % u"</code>, password <code>" % escapeText(accounts.at(i).password) % u"</code>";
    }
    // After a failed try only the user name is filled in again; the password box starts empty each
    // time.
    const QString content = u"<h1>Sign in</h1>\n"_s
        % (failed ? QStringView(u"<p class=\"error\">Wrong user name or password</p>\n") : QStringView())
        % u"<p class=\"demo\">" % demo % u"</p>\n"
        % u"<form id=\"signin\" action=\"/signin\" method=\"post\">\n"
        % u"<p><label for=\"user\">User name</label> <input id=\"user\" name=\"user\" type=\"text\" value=\""
        % escapeAttribute(typedUser) % u"\"></p>\n"
        % u"<p><label for=\"password\">Password</label> <input id=\"password\" name=\"password\" "
          u"type=\"password\" value=\"\"></p>\n"
        % u"<p><input id=\"remember_me\" name=\"remember_me\" type=\"checkbox\" value=\"1\"> "
          u"<label for=\"remember_me\">Remember me</label></p>\n"
        % u"<p><input type=\"submit\" value=\"Sign in\"></p>\n</form>\n";
    return document(u"Sign in"_s, content);
}

QByteArray notFoundPage()
{
    return document(u"Not found"_s,
        u"<h1>Not found</h1>\n<p>There is no page at this address.</p>\n"
        u"<p><a href=\"/\">Home</a></p>\n"_s);
}

QByteArray errorPage(int status, const QByteArray &reason)
{
    // Latin-1 decoding maps each byte to one character, so no reason text can fail to decode. The
    // heading stays raw here because document() escapes it for the title, and the <h1> below
    // escapes it separately.
    const QString heading = QString::number(status) % u' ' % QString::fromLatin1(reason);
    return document(
        heading, u"<h1>"_s % escapeText(heading) % u"</h1>\n<p>The page could not be shown.</p>\n");
}

QByteArray thumbnailPng()
{
    static const char bytes[]
        = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
          "\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41"
          "\x54\x78\xda\x63\x38\xb1\x65\x1a\x00\x04\x5a\x02\x13\x13\x6d\xf7\x68\x00\x00\x00"
          "\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The picture contains zero bytes, so its length has to be given: a constructor that looks for
    // the end of the string would stop at the first one. The 1 taken off is the terminating zero
    // the compiler adds to the literal.
    return QByteArray(bytes, sizeof(bytes) - 1);
}

} // namespace samplemarket
