// SPDX-License-Identifier: MIT
#include "category.h"

using namespace Qt::StringLiterals;

// Maps categories to their address words and back, with the words kept in one place.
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
    return u"art"_s;
}

std::optional<Category> categoryFromPathWord(const QString &word)
{
    // A category left out of this list is not found, even if pathWord() knows it; case counts.
    for (Category c : {Category::Art, Category::Clothing, Category::Calendars, Category::Writing}) {
        if (pathWord(c) == word)
            return c;
    }
    return std::nullopt;
}
