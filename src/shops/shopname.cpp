// SPDX-License-Identifier: MIT
#include "shopname.h"

#include <QChar>
#include <QList>

using namespace Qt::StringLiterals;

namespace shops {

namespace {

// A folder name far below every file system's limit, with room for a "-N" that makes it unique.
constexpr qsizetype kMaxFolderStem = 40;
constexpr qsizetype kMaxFolderName = 64;

bool isFolderCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// How a character the name may not hold is shown: as itself when it can be seen, else by its number.
QString shown(char32_t c)
{
    if (QChar::isPrint(c) && !QChar::isSpace(c))
        return u"\"%1\""_s.arg(QString::fromUcs4(&c, 1));
    return u"U+%1"_s.arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

QString firstShopName()
{
    return u"My shop"_s;
}

QString cleanName(QStringView name)
{
    return name.toString().normalized(QString::NormalizationForm_C);
}

QString nameProblem(QStringView name)
{
    const QString clean = cleanName(name);
    if (clean.isEmpty())
        return u"a shop's name cannot be empty"_s;
    if (clean.startsWith(u' ') || clean.endsWith(u' '))
        return u"a shop's name cannot begin or end with a space"_s;
    const QList<uint> characters = clean.toUcs4(); // a lone surrogate comes as U+FFFD, which is refused
    if (characters.size() > kMaxNameLength)
        return u"a shop's name can have at most %1 characters; this one has %2"_s.arg(kMaxNameLength)
            .arg(characters.size());
    bool afterLetter = false;
    bool afterSpace = false;
    for (const uint u : characters) {
        const auto c = char32_t(u);
        const bool space = c == U' ';
        if (space && afterSpace)
            return u"a shop's name cannot have two spaces in a row"_s;
        afterSpace = space;
        if (QChar::isLetter(c) || (afterLetter && QChar::isMark(c))) {
            afterLetter = true;
            continue;
        }
        afterLetter = false;
        if (space || QChar::isDigit(c) || c == U'-' || c == U'_')
            continue;
        return u"a shop's name can hold letters, digits, spaces, \"-\" and \"_\"; %1 is none of them"_s.arg(
            shown(c));
    }
    return {};
}

QString nameKey(QStringView name)
{
    return cleanName(name).toCaseFolded();
}

bool sameName(QStringView a, QStringView b)
{
    return nameKey(a) == nameKey(b);
}

QString folderNameFor(QStringView name, const std::function<bool(const QString &folder)> &taken)
{
    // "Café Ünïcorn" -> "cafe-unicorn": the letters' accents dropped, every other letter left out.
    const QString decomposed = name.toString().normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString stem;
    for (const QChar c : decomposed) {
        if (stem.size() >= kMaxFolderStem)
            break;
        const QChar d = c == u' ' ? QChar(u'-') : c;
        if (!isFolderCharacter(d) || (d == u'-' && (stem.isEmpty() || stem.endsWith(u'-'))))
            continue;
        stem += d;
    }
    while (stem.endsWith(u'-'))
        stem.chop(1);
    if (stem.isEmpty())
        stem = u"shop"_s;
    QString folder = stem;
    for (int n = 2; taken(folder); ++n)
        folder = stem + u'-' + QString::number(n);
    return folder;
}

bool isFolderName(QStringView folder)
{
    if (folder.isEmpty() || folder.size() > kMaxFolderName || folder.front() == u'-')
        return false;
    for (const QChar c : folder) {
        if (!isFolderCharacter(c))
            return false;
    }
    return true;
}

} // namespace shops
