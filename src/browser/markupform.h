// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// Turns the browser's serialization of a page's body (its outerHTML) into the markup form the page
// readers expect:
//  - every line break (LF, CR LF or a lone CR) becomes CR LF, everywhere;
//  - an attribute value that is non-empty and only ASCII letters, digits, '-', '_' and '.' loses its
//    quotation marks (<div id=stats>); every other value keeps them (href="/works/1/edit", alt="");
//  - the text of raw-text elements (script, style, xmp, iframe, noembed, noframes, noscript,
//    plaintext) is copied as it is and never taken for tags; so is the text of comments.
// Anything else is copied unchanged. An empty answer (a page without a body) gives empty markup.
// Total and linear in the length of the input: any text gives a defined result.
QString markupForm(QStringView outerHtml);
