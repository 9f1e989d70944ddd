#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tolvik {

// The six fixed currencies, in the one order balances, menus and reward readers follow, and the
// test for a workspace's governance token.
struct CurrencyKeys
{
    CurrencyKeys() = delete;

    // "time", "knowledge", "gratification", "credits", "tokens", "influence".
    static const QStringList& all();
    static bool isFixed(QStringView key);
    // Any key beginning "gov:" (case-sensitive); the backend checks the rest.
    static bool isGovernanceToken(QStringView key) { return key.startsWith(u"gov:"); }
};

} // namespace tolvik
