// SPDX-License-Identifier: MIT
#include "worktextreader.h"

#include "text/entities.h"
#include "text/textops.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kTitleStart = u"<h1>edit your work: <span>";
constexpr QStringView kTitleEnd = u"</span>";
constexpr QStringView kBodyQuoted = u"name=\"work[body]\"";
constexpr QStringView kBodyPlain = u"name=work[body]";
constexpr QStringView kDescriptionQuoted = u"name=\"work[description]\"";
constexpr QStringView kDescriptionPlain = u"name=work[description]";
constexpr QStringView kTextAreaEnd = u"</textarea>";

struct Field
{
    bool found = false;
    QStringView text;
    // The markup from the first character of the field's text on.
    QStringView fromText;
};

// The text of the text area whose opening tag holds `quoted` or, only when that is absent, `plain`.
Field cutField(QStringView rest, QStringView quoted, QStringView plain)
{
    qsizetype f = text::findCi(rest, quoted);
    if (f == 0)
        f = text::findCi(rest, plain);
    if (f == 0)
        return {};
    const qsizetype g = text::find(rest, u">", f);
    if (g == 0)
        return {};
    const QStringView fromText = text::from(rest, g + 1);
    const qsizetype e = text::findCi(fromText, kTextAreaEnd);
    if (e == 0)
        return {};
    return {true, text::first(fromText, e - 1), fromText};
}

} // namespace

WorkText readWorkText(QStringView markup)
{
    WorkText result;
    const qsizetype p = text::findCi(markup, kTitleStart);
    if (p == 0) {
        result.status = WorkText::NoTitleStart;
        result.errorString = u"The page is not a work's edit page: it has no \"Edit your work:\" heading."_s;
        return result;
    }
    QStringView rest = text::from(markup, p + kTitleStart.size());
    const qsizetype q = text::findCi(rest, kTitleEnd);
    if (q == 0) {
        result.status = WorkText::NoTitleEnd;
        result.errorString = u"The work's title on the page has no end: \"</span>\" is missing after it."_s;
        return result;
    }
    result.title = text::decodeCharacterReferences(text::first(rest, q - 1));
    rest = text::from(rest, q + kTitleEnd.size());

    const Field body = cutField(rest, kBodyQuoted, kBodyPlain);
    // The description is looked for from the first character of the body text on; without a body,
    // in everything after the title.
    if (body.found) {
        result.body = text::decodeCharacterReferences(body.text);
        rest = body.fromText;
    }
    const Field description = cutField(rest, kDescriptionQuoted, kDescriptionPlain);
    result.description = text::decodeCharacterReferences(description.text);
    return result;
}
