// SPDX-License-Identifier: MIT
#include "shopsrun.h"

#include "cli/console.h"
#include "shops/shoplist.h"

using namespace Qt::StringLiterals;

int runAddShop(const CommandLine &cl)
{
    shops::ShopList list;
    // Looked up before add(), so that a taken name gives status 2 and stays distinct from a failed
    // add, which gives 1. The message shows the name as the list has it.
    if (const std::optional<shops::Shop> there = list.find(cl.shopName)) {
        console::print(stderr,
            u"tallywick: --add-shop \"%1\": there is a shop named \"%2\" already; choose another name\n"_s
                .arg(cl.shopName, there->name));
        return 2;
    }
    const shops::ShopChange added = list.add(cl.shopName, cl.SiteRoot);
    if (!added.ok) {
        console::print(stderr, u"tallywick: the shop was not added: %1\n"_s.arg(added.errorString));
        return 1;
    }
    // Names the shop as add() returned it, not as the arguments gave it.
    console::print(
        stderr, u"tallywick: added the shop \"%1\" on %2\n"_s.arg(added.shop.name, added.shop.siteRoot));
    return 0;
}

int runListShops()
{
    const shops::ShopList list;
    // Problems go to standard error, so standard output carries names alone; they leave the exit
    // status at 0.
    for (const QString &problem : list.problems())
        console::print(stderr, u"tallywick: %1\n"_s.arg(problem));
    QString names;
    for (const shops::Shop &shop : list.shops())
        names += shop.name + u'\n';
    console::print(stdout, names);
    return 0;
}
