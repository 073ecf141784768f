// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

// The four lists of works of an account.
enum class Category { Art, Clothing, Calendars, Writing };

// The four, in the order the RedBubble tab shows them.
QList<Category> allCategories();

// The word of a category's address: "art", "clothing", "calendars", "writing".
QString pathWord(Category category);
std::optional<Category> categoryFromPathWord(const QString &word);

// The category's name as the window shows it: "Art", "Clothing", "Calendars", "Writing".
QString categoryCaption(Category category);
