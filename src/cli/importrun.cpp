// SPDX-License-Identifier: MIT
#include "importrun.h"

#include "cli/console.h"
#include "cli/historyopen.h"

using namespace Qt::StringLiterals;

int runImport(const CommandLine &cl)
{
    const std::unique_ptr<history::HistoryStore> store = historyopen::open(cl);
    if (!store->isOpen()) {
        console::print(stderr, u"tallywick: the history is off: %1\n"_s.arg(store->errorString()));
        return 1;
    }
    // A refused file does not end the loop: with three files and the second refused, three lines
    // are printed and the exit status is 1.
    int rc = 0;
    for (const history::ImportResult &r : store->importExports(cl.importCategory, cl.importFiles)) {
        console::print(stderr, r.message() + u'\n');
        if (r.outcome == history::ImportResult::Outcome::Refused)
            rc = 1;
    }
    return rc;
}
