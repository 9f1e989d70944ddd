// The wallet screen over the stand-in's ledger: "/wallet" on the portfolio, an exchange there, a
// transfer to a member made for this run, the activity list, an award taken back with Undo, and
// the own week. Each step checks what the stand-in's ledger then holds.
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "api_context.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/team_awards_notifier.h"
#include "screens/wallet/activity_view.h"
#include "screens/wallet/award_view.h"
#include "screens/wallet/exchange_form.h"
#include "screens/wallet/my_week_view.h"
#include "screens/wallet/portfolio_view.h"
#include "screens/wallet/transfer_view.h"
#include "screens/wallet/wallet_screen.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/week_controls.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace {

constexpr int kJourneyWalletScreenCapMs = 10000;

tolvik::WalletScreen* journeyWalletScreen(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::WalletScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

template<typename View>
View* journeyWalletShown(QWidget* window)
{
    tolvik::WalletScreen* screen = journeyWalletScreen(window);
    if (!screen || !screen->body())
        return nullptr;
    for (auto* view : screen->body()->findChildren<View*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

// Opens a wallet path and waits for its view.
template<typename View>
QCoro::Task<View*> journeyWalletOpen(TourContext& context, tolvik::TolvikApp& root, QString path)
{
    tourPrint(QStringLiteral("   opened ") + path + QLatin1Char(' ') + tourOpen(root, path));
    tourRestPointer();
    QPointer<QWidget> window = context.application->mainWindow();
    auto shown = tourWaitUntil([window] { return window && journeyWalletShown<View>(window) != nullptr; },
                               kJourneyWalletScreenCapMs);
    if (!co_await std::move(shown))
        co_return nullptr;
    co_return journeyWalletShown<View>(window);
}

} // namespace

QCoro::Task<bool> journeyWallet(TourContext& context)
{
    const QString journey = QStringLiteral("wallet");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root || !context.backend || context.workspaceId.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("wallet"), QStringLiteral("no main window, stand-in or workspace"));
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user)
        co_return tourFail(context, journey, QStringLiteral("wallet"), QStringLiteral("nobody is signed in"));
    const QString me = user->id;
    tolvik::devbackend::DevBackend& backend = *context.backend;
    tolvik::devbackend::Store& store = backend.store();
    auto activating = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activating);

    // A member of the demo workspace to pay and award, new each run.
    const QString palEmail = QStringLiteral("pal-") + QUuid::createUuid().toString(QUuid::Id128).left(8)
                             + QStringLiteral("@tolvik.local");
    // Pat signs in on a client of their own (the peer), so Pat's password is the one the peer is given.
    const QString pal = backend.createUser(palEmail, context.password, tolvik::Json{{"display_name", "Pat Lane"}});
    backend.addTeamMember(context.workspaceId, pal, QStringLiteral("member"));
    tolvik::devbackend::standInSetWalletBalance(store, me, QStringLiteral("credits"), 500);
    tolvik::devbackend::standInSetWalletRates(
        store, tolvik::Json::array({tolvik::Json{{"from_currency", "credits"}, {"to_currency", "knowledge"},
                                                 {"from_amount", 10}, {"to_amount", 1}}}));
    const qint64 knowledgeBefore = store.walletBalance(me, QStringLiteral("knowledge"));

    // Pat's own client keeps "/wallet" open while the demo user pays Pat.
    TourPeer peer;
    if (!peer.start(context, journey, QStringLiteral("peer"), palEmail, {QStringLiteral("--peer-wallet")}))
        co_return false;
    TourPeer* watching = &peer;

    // "/wallet": the portfolio, wide.
    auto opening = journeyWalletOpen<tolvik::PortfolioView>(context, *root, QStringLiteral("/wallet"));
    tolvik::PortfolioView* portfolio = co_await std::move(opening);
    if (!portfolio)
        co_return tourFail(context, journey, QStringLiteral("wallet-screen"), QStringLiteral("/wallet showed no portfolio"));
    tolvik::CurrencyNotifier& wallet = state->read(tolvik::currencyProvider);
    auto credited = tourWaitUntil([&wallet] { return wallet.state().wallet.balances.value(QStringLiteral("credits")) == 500; },
                                  kJourneyWalletScreenCapMs);
    if (!co_await std::move(credited) || store.walletBalance(me, QStringLiteral("credits")) != 500)
        co_return tourFail(context, journey, QStringLiteral("wallet-screen"), QStringLiteral("the portfolio never showed 500 credits"));
    tourCapture(context, QStringLiteral("wallet-screen"), QStringLiteral("the portfolio with the ledger's 500 credits"));

    // An exchange on the portfolio: 100 credits for 10 knowledge.
    tolvik::PortfolioExchangeForm* exchange = portfolio->exchangeForm();
    exchange->chooseSource(QStringLiteral("credits"));
    exchange->chooseTarget(QStringLiteral("knowledge"));
    exchange->amountField()->setText(QStringLiteral("100"));
    exchange->submit();
    auto exchanged = tourWaitUntil([&store, me, knowledgeBefore] {
        return store.walletBalance(me, QStringLiteral("credits")) == 400
               && store.walletBalance(me, QStringLiteral("knowledge")) == knowledgeBefore + 10;
    }, kJourneyWalletScreenCapMs);
    if (!co_await std::move(exchanged))
        co_return tourFail(context, journey, QStringLiteral("wallet-exchange"), QStringLiteral("the ledger never booked the exchange"));
    auto exchangeShown = tourWaitUntil([&wallet] { return wallet.state().wallet.balances.value(QStringLiteral("credits")) == 400; },
                                       kJourneyWalletScreenCapMs);
    if (!co_await std::move(exchangeShown))
        co_return tourFail(context, journey, QStringLiteral("wallet-exchange"), QStringLiteral("the wallet never showed 400 credits"));
    tourCapture(context, QStringLiteral("wallet-exchange"), QStringLiteral("100 credits exchanged for 10 knowledge"));

    // A transfer of 25 credits to Pat, whose open wallet shows it within 2 s without a click.
    auto up = tourWaitUntil([watching] { return watching->ready || !watching->running(); },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("wallet-peer"),
                           QStringLiteral("Pat's client did not open its wallet; its last words:\n") + peer.tail());
    auto toTransfer = journeyWalletOpen<tolvik::TransferView>(context, *root, QStringLiteral("/wallet/transfer"));
    tolvik::TransferView* transfer = co_await std::move(toTransfer);
    if (!transfer)
        co_return tourFail(context, journey, QStringLiteral("wallet-transfer"), QStringLiteral("no transfer view"));
    transfer->chooseCurrency(QStringLiteral("credits"));
    tolvik::ChatParticipant patAsPerson;
    patAsPerson.id = pal;
    patAsPerson.name = QStringLiteral("Pat Lane");
    transfer->chooseRecipient(patAsPerson);
    transfer->amountField()->setText(QStringLiteral("25"));
    transfer->send();
    auto sent = tourWaitUntil([&store, pal, me] {
        return store.walletBalance(pal, QStringLiteral("credits")) == 25 && store.walletBalance(me, QStringLiteral("credits")) == 375;
    }, kJourneyWalletScreenCapMs);
    if (!co_await std::move(sent))
        co_return tourFail(context, journey, QStringLiteral("wallet-transfer"), QStringLiteral("the ledger never booked the transfer"));
    const qint64 bookedAt = QDateTime::currentMSecsSinceEpoch();
    peer.tell(QStringLiteral("EXPECT credits 25"));
    QString seenAt;
    auto heard = tourWaitUntil(
        [watching, &seenAt] {
            for (const QString& line : watching->lines)
                if (line.startsWith(QLatin1String("SEEN ")))
                    seenAt = line.mid(5);
            return !seenAt.isEmpty() || !watching->running();
        },
        15000);
    co_await std::move(heard);
    if (seenAt.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("wallet-transfer"),
                           QStringLiteral("Pat's open wallet never showed the 25 credits; its last words:\n") + peer.tail());
    const qint64 lag = seenAt.toLongLong() - bookedAt;
    tourPrint(QStringLiteral("   Pat's client showed the transfer %1 ms after the ledger booked it").arg(lag));
    if (lag > 2000)
        co_return tourFail(context, journey, QStringLiteral("wallet-transfer"),
                           QStringLiteral("Pat's client showed the transfer only after %1 ms").arg(lag));
    // The wallet's own refresh after the write agrees with the ledger.
    auto sentShown = tourWaitUntil([&wallet] { return wallet.state().wallet.balances.value(QStringLiteral("credits")) == 375; },
                                   kJourneyWalletScreenCapMs);
    if (!co_await std::move(sentShown))
        co_return tourFail(context, journey, QStringLiteral("wallet-transfer"), QStringLiteral("the wallet never showed 375 credits"));
    tourCapture(context, QStringLiteral("wallet-transfer-sent"), QStringLiteral("25 credits sent to Pat"));

    // The activity list holds a row for each of the ledger's newest rows.
    auto toActivity = journeyWalletOpen<tolvik::ActivityView>(context, *root, QStringLiteral("/wallet/activity"));
    tolvik::ActivityView* activity = co_await std::move(toActivity);
    if (!activity)
        co_return tourFail(context, journey, QStringLiteral("wallet-activity"), QStringLiteral("no activity view"));
    QStringList ledgerIds;
    for (const auto& row : store.walletRows(me, QString(), 0, 5))
        ledgerIds.append(QStringLiteral("tx:") + QString::fromStdString(row.second.value("id", std::string())));
    QPointer<tolvik::ActivityView> activityGuard(activity);
    auto listed = tourWaitUntil([activityGuard, ledgerIds] {
        if (!activityGuard)
            return false;
        const QStringList keys = activityGuard->rowKeys();
        for (const QString& id : ledgerIds)
            if (!keys.contains(id))
                return false;
        return true;
    }, kJourneyWalletScreenCapMs);
    if (!co_await std::move(listed))
        co_return tourFail(context, journey, QStringLiteral("wallet-activity"),
                           QStringLiteral("the list lacks rows of the ledger: ") + ledgerIds.join(u' '));
    tourCapture(context, QStringLiteral("wallet-activity"), QStringLiteral("the ledger's newest rows under their days"));

    // An award to Pat, then Undo.
    auto toAward = journeyWalletOpen<tolvik::AwardView>(context, *root, QStringLiteral("/wallet/award"));
    tolvik::AwardView* award = co_await std::move(toAward);
    if (!award || !award->form())
        co_return tourFail(context, journey, QStringLiteral("wallet-award"), QStringLiteral("no award form for the demo user"));
    award->form()->chooseRecipient(patAsPerson);
    award->form()->amountField()->setText(QStringLiteral("7"));
    award->form()->submit();
    tolvik::TeamAwardsNotifier& awards = state->read(tolvik::teamAwardsProvider(context.workspaceId));
    QPointer<tolvik::TeamAwardsNotifier> awardsGuard(&awards);
    auto awarded = tourWaitUntil([&store, pal, awardsGuard] {
        return store.walletBalance(pal, QStringLiteral("credits")) == 32 && awardsGuard && awardsGuard->state().pending.isEmpty()
               && !awardsGuard->state().items.isEmpty();
    }, kJourneyWalletScreenCapMs);
    if (!co_await std::move(awarded))
        co_return tourFail(context, journey, QStringLiteral("wallet-award"), QStringLiteral("the ledger never booked the award"));
    tourCapture(context, QStringLiteral("wallet-award"), QStringLiteral("7 credits awarded to Pat"));
    const tolvik::CurrencyTransaction line = awards.state().items.first();
    tolvik::spawn(awards.undo(line), "tour award undo");
    auto undone = tourWaitUntil([&store, pal, awardsGuard, id = line.id] {
        if (store.walletBalance(pal, QStringLiteral("credits")) != 25 || !awardsGuard)
            return false;
        for (const tolvik::CurrencyTransaction& item : awardsGuard->state().items)
            if (item.id == id)
                return item.reversedById.has_value();
        return false;
    }, kJourneyWalletScreenCapMs);
    if (!co_await std::move(undone))
        co_return tourFail(context, journey, QStringLiteral("wallet-award-undo"), QStringLiteral("the award was never taken back"));
    tourCapture(context, QStringLiteral("wallet-award-undo"), QStringLiteral("the award undone: Pat holds 25 again"));

    // The own week; the wallet's ledger is as the undo left it.
    auto toWeek = journeyWalletOpen<tolvik::MyWeekView>(context, *root, QStringLiteral("/wallet/time"));
    tolvik::MyWeekView* week = co_await std::move(toWeek);
    if (!week || week->stepper()->labelText() != QLatin1String("This week"))
        co_return tourFail(context, journey, QStringLiteral("wallet-my-week"), QStringLiteral("my week did not open on this week"));
    QPointer<tolvik::MyWeekView> weekGuard(week);
    auto weekRead = tourWaitUntil([weekGuard] { return weekGuard && (!weekGuard->emptyText().isEmpty() || !weekGuard->rows().isEmpty()); },
                                  kJourneyWalletScreenCapMs);
    if (!co_await std::move(weekRead))
        co_return tourFail(context, journey, QStringLiteral("wallet-my-week"), QStringLiteral("the week's entries never arrived"));
    if (store.walletBalance(me, QStringLiteral("credits")) != 375 || store.walletBalance(pal, QStringLiteral("credits")) != 25)
        co_return tourFail(context, journey, QStringLiteral("wallet-my-week"), QStringLiteral("the ledger moved under my week"));
    tourCapture(context, QStringLiteral("wallet-my-week"), QStringLiteral("this week's tracked time"));
    tourPrint(QStringLiteral("   exchanged, sent, listed, awarded and undid over the stand-in's ledger"));
    co_return true;
}
