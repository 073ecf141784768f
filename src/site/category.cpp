// SPDX-License-Identifier: MIT
#include "category.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// Maps each category to its address word and caption, and a word back to its category; this table
// sets the listing order and limits what the reverse lookup can find.
constexpr Category kCategories[]
    = {Category::Art, Category::Clothing, Category::Calendars, Category::Writing};

} // namespace

QList<Category> allCategories()
{
    return {std::begin(kCategories), std::end(kCategories)};
}

QString pathWord(Category category)
{
    switch (category) {
    case Category::Art:
        return u"art"_s;
    case Category::Clothing:
        return u"clothing"_s;
    case Category::Calendars:
        return u"calendars"_s;
    case Category::Writing:
        return u"writing"_s;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about a missing case.
    return u"art"_s;
}

std::optional<Category> categoryFromPathWord(const QString &word)
{
    // Comparing through pathWord() keeps both directions in step; case counts, so "Art" gives
    // none.
    for (Category c : kCategories) {
        if (pathWord(c) == word)
            return c;
    }
    return std::nullopt;
}

QString categoryCaption(Category category)
{
    switch (category) {
    case Category::Art:
        return u"Art"_s;
    case Category::Clothing:
        return u"Clothing"_s;
    case Category::Calendars:
        return u"Calendars"_s;
    case Category::Writing:
        return u"Writing"_s;
    }
    return u"Art"_s;
}
