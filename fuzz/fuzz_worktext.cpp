// SPDX-License-Identifier: MIT
// The work text reader on an edit page's markup.
#include "fuzzsupport.h"

#include "download/worktextreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markup = fuzz::utf8(data, size);
    const WorkText w = readWorkText(markup);
    FUZZ_CHECK((w.status == WorkText::Ok) == w.errorString.isEmpty());
    FUZZ_CHECK(w.title.size() <= markup.size() && w.body.size() <= markup.size());
    return 0;
}
