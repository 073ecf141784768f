// SPDX-License-Identifier: MIT
#include "shopname.h"

#include <QChar>
#include <QList>

#include <algorithm>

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

// The scripts the name's letters are written in tell apart only where they cannot mix: these write
// one language together.
bool oneWritingSystem(const QList<QChar::Script> &scripts)
{
    using S = QChar::Script;
    static const QList<QList<S>> kTogether = {{S::Script_Han, S::Script_Hiragana, S::Script_Katakana},
        {S::Script_Han, S::Script_Hangul}, {S::Script_Han, S::Script_Bopomofo}};
    if (scripts.size() <= 1)
        return true;
    for (const QList<S> &together : kTogether) {
        if (std::all_of(scripts.begin(), scripts.end(), [&](S s) { return together.contains(s); }))
            return true;
    }
    return false;
}

QString scriptName(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Latin:
        return u"Latin"_s;
    case QChar::Script_Greek:
        return u"Greek"_s;
    case QChar::Script_Cyrillic:
        return u"Cyrillic"_s;
    case QChar::Script_Armenian:
        return u"Armenian"_s;
    case QChar::Script_Hebrew:
        return u"Hebrew"_s;
    case QChar::Script_Arabic:
        return u"Arabic"_s;
    case QChar::Script_Devanagari:
        return u"Devanagari"_s;
    case QChar::Script_Georgian:
        return u"Georgian"_s;
    case QChar::Script_Thai:
        return u"Thai"_s;
    case QChar::Script_Han:
        return u"Han"_s;
    case QChar::Script_Hiragana:
        return u"Hiragana"_s;
    case QChar::Script_Katakana:
        return u"Katakana"_s;
    case QChar::Script_Hangul:
        return u"Hangul"_s;
    case QChar::Script_Cherokee:
        return u"Cherokee"_s;
    default:
        return u"of another script"_s;
    }
}

// A letter and its script, for the message: "\"а\" (U+0430) is Cyrillic".
QString shownWithScript(char32_t c, QChar::Script script)
{
    return u"\"%1\" (U+%2) is %3"_s.arg(QString::fromUcs4(&c, 1),
        QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'), scriptName(script));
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

QString newNameProblem(QStringView name)
{
    if (QString problem = nameProblem(name); !problem.isEmpty())
        return problem;
    QList<QChar::Script> scripts;
    QList<char32_t> firstLetters; // the first letter of each script, for the message
    for (const uint u : cleanName(name).toUcs4()) {
        const auto c = char32_t(u);
        const QChar::Script script = QChar::script(c);
        if (!QChar::isLetter(c) || script == QChar::Script_Common || script == QChar::Script_Inherited
            || scripts.contains(script))
            continue;
        scripts << script;
        firstLetters << c;
        if (!oneWritingSystem(scripts)) {
            return u"its letters are of more than one script (%1, %2), and such a name can pass for another "
                   "one; write it in one script"_s.arg(
                       shownWithScript(firstLetters.first(), scripts.first()), shownWithScript(c, script));
        }
    }
    return {};
}

QString nameKey(QStringView name)
{
    // NFKC with full case folding: folded, taken apart to its compatibility form, folded again (a
    // compatibility form such as "ℌ" folds only once it is "H"), put together again. Qt folds a
    // character to one character; of the foldings to more, all but "ß" to "ss" ("ẞ" folds to "ß")
    // come out of the taking apart itself ("ﬁ" to "fi", "İ" to "i" and a dot above).
    QString key = name.toString().normalized(QString::NormalizationForm_D).toCaseFolded();
    key = key.normalized(QString::NormalizationForm_KD).toCaseFolded();
    key.replace(QChar(u'\u00DF'), u"ss"_s);
    return key.normalized(QString::NormalizationForm_KC);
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
