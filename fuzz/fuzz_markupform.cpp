// SPDX-License-Identifier: MIT
// The markup form of a serialized body: every line break comes out as CR LF.
#include "fuzzsupport.h"

#include "browser/markupform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString out = markupForm(fuzz::utf16(data, size));
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == u'\r')
            FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == u'\n');
        if (out[i] == u'\n')
            FUZZ_CHECK(i > 0 && out[i - 1] == u'\r');
    }
    return 0;
}
