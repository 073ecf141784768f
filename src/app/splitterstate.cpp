// SPDX-License-Identifier: MIT
#include "splitterstate.h"

#include <QSplitter>

// Restores the splitter from the bytes kept under the key, then stores its whole state again on
// each splitterMoved signal.
void keepSplitterState(QSplitter *splitter, Settings::Key key)
{
    const QByteArray state = Settings::instance().value(key).toByteArray();
    if (!state.isEmpty())
        splitter->restoreState(state);
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
        [splitter, key] { Settings::instance().setValue(key, splitter->saveState()); });
}
