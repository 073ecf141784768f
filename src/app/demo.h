// SPDX-License-Identifier: MIT
#pragma once

#include "app/shopsession.h"
#include "cli/commandline.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class MainWindow;
namespace samplemarket {
class SampleMarket;
}
namespace shops {
class ShopList;
}

// `--demo`: the window against the sample market on 127.0.0.1, with two accounts so that a newcomer sees
// the shop chooser at work. Its shops, histories, downloads and settings are in a folder of its own, gone
// with it, so nothing of the demo reaches the user's own; only the market's remembered sign-ins and the
// panes' profiles are kept, so "Remember me" holds across restarts.
class Demo
{
public:
    Demo();
    ~Demo();
    Demo(const Demo &) = delete;
    Demo &operator=(const Demo &) = delete;

    // Starts the market and makes the demo's shops; false when the market could not start (said on
    // standard error).
    bool start();

    QString siteRoot() const;
    shops::ShopList *shops() const { return m_shops.get(); }
    // Where the demo's shops keep their files for this run.
    ShopSession::Files files(const CommandLine &commandLine) const;
    // Where the panes' downloads land.
    QString downloadsFolder() const;
    // The window's demo controls: the sign-in note in the status bar, the market's days as the clock of
    // its scans and sales, and "Next market day".
    void setUp(MainWindow &window);

private:
    QTemporaryDir m_folder; // the demo's shops, histories, downloads and settings, gone with it
    QString m_keep; // what outlives a run: the market's sign-ins and the panes' profiles
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    std::unique_ptr<shops::ShopList> m_shops;
};
