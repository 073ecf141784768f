// SPDX-License-Identifier: MIT
// The site root as the user types it: what it accepts is a scheme and host, and stays so when read again.
#include "fuzzsupport.h"

#include "site/siteroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::utf8(data, size);
    QString errorString;
    const std::optional<QString> root = normalizedSiteRoot(text, &errorString);
    FUZZ_CHECK(root.has_value() == errorString.isEmpty());
    if (root) {
        FUZZ_CHECK(!root->endsWith(u'/'));
        QString again;
        const std::optional<QString> twice = normalizedSiteRoot(*root, &again);
        FUZZ_CHECK(twice.has_value() && *twice == *root);
    }
    return 0;
}
