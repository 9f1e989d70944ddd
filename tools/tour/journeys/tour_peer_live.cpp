// Second clients that only watch: another client of the same person on "/home", or another person's
// client on Team > Groups. Each prints READY once it shows what it watches and then, left alone
// (no click, no refresh), says when the change the driver makes reached it, with the wall time
// (milliseconds since the epoch: the driver's clock is another process's).
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "core/dashboard/pulse_routes.h"
#include "screens/dashboard/needs_you_screen.h"
#include "screens/dashboard/pulse_screen.h"
#include "screens/teams/groups_screen.h"
#include "tour_peer.h"
#include "widgets/dashboard/dashboard_header.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/community/pulse_stream.h"
#include "widgets/groups/group_tree_list.h"

#include <QDateTime>
#include <QPointer>

namespace {

constexpr int kPeerLiveShowCapMs = 60000;

tolvik::NeedsYouScreen* peerLiveNeedsYou(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::NeedsYouScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

tolvik::GroupTreeList* peerLiveTree(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::GroupsScreen*>())
        if (screen->isVisible() && screen->tree())
            return screen->tree();
    return nullptr;
}

QString peerLiveNow()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// The tree shows the group and, in its summary, the person in it.
bool peerLiveTreeHolds(tolvik::GroupTreeList* tree, const QString& groupId, const QString& userId)
{
    if (!tree || !tree->shownIds().contains(groupId))
        return false;
    const auto summary = tree->inputs().summaries.constFind(groupId);
    if (summary == tree->inputs().summaries.constEnd())
        return false;
    for (const tolvik::GroupPerson& person : summary->members)
        if (person.userId == userId)
            return true;
    return false;
}

} // namespace

// "/home" showing the item; GONE <ms> once neither the holder nor the list has it, with the header's
// count and the pager's agreeing.
QCoro::Task<int> tourPeerNeedsYouWalk(TourContext& context, TourPeerTask task)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return 1;
    tolvik::StateContainer* state = &root->state();
    const QString itemId = task.attentionItemId;
    tourPrint(QStringLiteral("   peer opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    auto shown = tourWaitUntil(
        [window, state, itemId] {
            tolvik::NeedsYouScreen* screen = window ? peerLiveNeedsYou(window) : nullptr;
            return screen && state->read(tolvik::attentionProvider).state().itemFor(itemId).has_value();
        },
        kPeerLiveShowCapMs);
    if (!co_await std::move(shown)) {
        tourCapture(context, QStringLiteral("peer-needs-you"), QStringLiteral("the item is not listed"));
        tourPrintError(QStringLiteral("peer: \"/home\" does not list ") + itemId);
        co_return 1;
    }
    tourCapture(context, QStringLiteral("peer-needs-you"), QString());
    tourPrint(QStringLiteral("READY"));
    auto gone = tourWaitUntil(
        [window, state, itemId] {
            const tolvik::AttentionListState& list = state->read(tolvik::attentionProvider).state();
            tolvik::NeedsYouScreen* screen = window ? peerLiveNeedsYou(window) : nullptr;
            bool listed = false;
            for (const tolvik::AttentionItem& item : list.items)
                listed = listed || item.id == itemId;
            return screen && !listed && !screen->list()->rowFor(QStringLiteral("open:") + itemId);
        },
        kPeerLiveShowCapMs);
    if (!co_await std::move(gone)) {
        tourCapture(context, QStringLiteral("peer-needs-you-gone"), QStringLiteral("the answered item stayed"));
        tourPrintError(QStringLiteral("peer: the answered item stayed on \"/home\""));
        co_return 1;
    }
    tourPrint(QStringLiteral("GONE ") + peerLiveNow());
    tourCapture(context, QStringLiteral("peer-needs-you-gone"), QString());
    // The header's count is the server's, and counts what waits now, as the list does.
    const tolvik::AttentionListState& list = state->read(tolvik::attentionProvider).state();
    qint64 open = 0;
    for (const tolvik::AttentionItem& item : list.items)
        open += item.state == tolvik::AttentionState::open;
    tolvik::NeedsYouScreen* screen = peerLiveNeedsYou(window);
    const qint64 header = screen && screen->header() ? screen->header()->values().openCount : -1;
    if (header != open || list.counts.open != open) {
        tourPrintError(QStringLiteral("peer: the header says %1 and the counts %2 while %3 items are open")
                           .arg(header)
                           .arg(list.counts.open)
                           .arg(open));
        co_return 1;
    }
    co_return context.failed ? 1 : 0;
}

// Team > Groups open; at "EXPECT <group id>" on its input, SEEN <ms> once the tree shows that group
// with this person in it; at "MOVED <group id>", MOVED <ms> once it shows them there instead; at
// "RAIL <route> on|off", RAIL <ms> once the rail shows that section's row, or no longer does.
QCoro::Task<int> tourPeerGroupsWalk(TourContext& context, TourPeerTask task)
{
    (void)task;
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return 1;
    tolvik::StateContainer* state = &root->state();
    const std::optional<QString> me = state->read(tolvik::ownUserIdProvider).state();
    if (!me)
        co_return 1;
    tourPrint(QStringLiteral("   peer opened /team/groups ") + tourOpen(*root, QStringLiteral("/team/groups")));
    auto shown = tourWaitUntil(
        [window] {
            tolvik::GroupTreeList* tree = window ? peerLiveTree(window) : nullptr;
            return tree && !tree->shownIds().isEmpty() && !tree->inputs().summaries.isEmpty();
        },
        kPeerLiveShowCapMs);
    if (!co_await std::move(shown)) {
        tourCapture(context, QStringLiteral("peer-groups"), QStringLiteral("no groups"));
        tourPrintError(QStringLiteral("peer: Team > Groups shows no groups"));
        co_return 1;
    }
    // The rail's gated rows wait for the gates to settle after a sign-in: what follows is then the module's.
    auto settled = tourWaitUntil([state] { return state->read(tolvik::featureGateSettledProvider).state(); },
                                 kPeerLiveShowCapMs);
    co_await std::move(settled);
    tourCapture(context, QStringLiteral("peer-groups"), QString());
    tourPrint(QStringLiteral("READY"));
    TourPeerInput input;
    const auto heard = [&input](const QString& prefix) {
        input.poll();
        for (const QString& line : input.lines())
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return QString();
    };
    struct Step
    {
        const char* told;
        const char* say;
    };
    QString previous;
    for (const Step step : {Step{"EXPECT ", "SEEN "}, Step{"MOVED ", "MOVED "}}) {
        QString groupId;
        auto told = tourWaitUntil(
            [&] {
                groupId = heard(QString::fromLatin1(step.told));
                return !groupId.isEmpty() || input.closed();
            },
            180000);
        if (!co_await std::move(told) || groupId.isEmpty())
            co_return input.closed() ? (context.failed ? 1 : 0) : 1;
        auto seen = tourWaitUntil(
            [window, groupId, previous, me] {
                tolvik::GroupTreeList* tree = window ? peerLiveTree(window) : nullptr;
                return peerLiveTreeHolds(tree, groupId, *me) && (previous.isEmpty() || !peerLiveTreeHolds(tree, previous, *me));
            },
            kPeerLiveShowCapMs);
        if (!co_await std::move(seen)) {
            tourCapture(context, QStringLiteral("peer-groups-") + QString::fromLatin1(step.say).trimmed().toLower(),
                        QStringLiteral("the group with this person did not show"));
            tourPrintError(QStringLiteral("peer: Team > Groups never showed this person in ") + groupId);
            co_return 1;
        }
        tourPrint(QString::fromLatin1(step.say) + peerLiveNow());
        tourCapture(context, QStringLiteral("peer-groups-") + QString::fromLatin1(step.say).trimmed().toLower(), QString());
        previous = groupId;
    }
    // "RAIL <route> on|off": the workspace's module switched elsewhere reaches this rail.
    QString rail;
    auto toldRail = tourWaitUntil(
        [&] {
            rail = heard(QStringLiteral("RAIL "));
            return !rail.isEmpty() || input.closed();
        },
        180000);
    if (!co_await std::move(toldRail) || rail.isEmpty())
        co_return input.closed() ? (context.failed ? 1 : 0) : 1;
    const QString route = rail.section(QLatin1Char(' '), 0, 0);
    const bool rowWanted = rail.section(QLatin1Char(' '), 1, 1) == QLatin1String("on");
    auto railed = tourWaitUntil([route, rowWanted] { return (tourRailRowFor(route) != nullptr) == rowWanted; },
                                kPeerLiveShowCapMs);
    if (!co_await std::move(railed)) {
        tourCapture(context, QStringLiteral("peer-rail"), QStringLiteral("the rail did not follow the module"));
        tourPrintError(QStringLiteral("peer: the rail's %1 row did not %2").arg(route, rowWanted ? QStringLiteral("come") : QStringLiteral("go")));
        co_return 1;
    }
    tourPrint(QStringLiteral("RAIL ") + peerLiveNow());
    tourCapture(context, QStringLiteral("peer-rail"), QString());
    co_return context.failed ? 1 : 0;
}

// "/wallet" open; at "EXPECT <currency> <amount>" on its input, SEEN <ms> once its wallet shows that
// balance, left alone.
QCoro::Task<int> tourPeerWalletWalk(TourContext& context, TourPeerTask task)
{
    (void)task;
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return 1;
    tolvik::StateContainer* state = &root->state();
    tourPrint(QStringLiteral("   peer opened /wallet ") + tourOpen(*root, QStringLiteral("/wallet")));
    auto shown = tourWaitUntil([state] { return !state->read(tolvik::currencyProvider).state().isLoading; },
                               kPeerLiveShowCapMs);
    if (!co_await std::move(shown)) {
        tourPrintError(QStringLiteral("peer: the wallet never loaded"));
        co_return 1;
    }
    tourCapture(context, QStringLiteral("peer-wallet"), QString());
    tourPrint(QStringLiteral("READY"));
    TourPeerInput input;
    QString expected;
    auto told = tourWaitUntil(
        [&] {
            input.poll();
            for (const QString& line : input.lines())
                if (line.startsWith(QLatin1String("EXPECT ")))
                    expected = line.mid(7);
            return !expected.isEmpty() || input.closed();
        },
        180000);
    if (!co_await std::move(told) || expected.isEmpty())
        co_return input.closed() ? (context.failed ? 1 : 0) : 1;
    const QString currency = expected.section(QLatin1Char(' '), 0, 0);
    const qint64 amount = expected.section(QLatin1Char(' '), 1, 1).toLongLong();
    auto seen = tourWaitUntil(
        [state, currency, amount] {
            return state->read(tolvik::currencyProvider).state().wallet.balances.value(currency) == amount;
        },
        kPeerLiveShowCapMs);
    if (!co_await std::move(seen)) {
        tourCapture(context, QStringLiteral("peer-wallet-seen"), QStringLiteral("the balance did not change"));
        tourPrintError(QStringLiteral("peer: the wallet never showed %1 %2").arg(amount).arg(currency));
        co_return 1;
    }
    tourPrint(QStringLiteral("SEEN ") + peerLiveNow());
    tourCapture(context, QStringLiteral("peer-wallet-seen"), QString());
    co_return context.failed ? 1 : 0;
}

namespace {

// The post as the peer's open Pulse stream shows it, if it does.
std::optional<tolvik::CommunityPost> peerLivePulsePost(QWidget* window, const QString& postId)
{
    if (!window)
        return std::nullopt;
    for (auto* screen : window->findChildren<tolvik::PulseScreen*>()) {
        if (!screen->isVisible() || !screen->stream())
            continue;
        for (const tolvik::PulseEntry& entry : screen->stream()->values().entries)
            if (entry.post && entry.id == postId)
                return entry.post;
    }
    return std::nullopt;
}

} // namespace

// Pulse open; told "POST <id>", "COMMENTS <id> <n>" and "BOOSTS <id> <n>" on its input in that
// order, it says SEEN, COMMENTED and BOOSTED <ms> once its stream shows each, left alone.
QCoro::Task<int> tourPeerPulseWalk(TourContext& context, TourPeerTask task)
{
    (void)task;
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return 1;
    tourPrint(QStringLiteral("   peer opened Pulse ") + tourOpen(*root, tolvik::pulseRoute()));
    auto shown = tourWaitUntil(
        [window] {
            for (auto* screen : window->findChildren<tolvik::PulseScreen*>())
                if (screen->isVisible() && screen->stream() && !screen->stream()->values().entries.isEmpty())
                    return true;
            return false;
        },
        kPeerLiveShowCapMs);
    if (!co_await std::move(shown)) {
        tourCapture(context, QStringLiteral("peer-pulse"), QStringLiteral("no stream"));
        tourPrintError(QStringLiteral("peer: Pulse shows no stream"));
        co_return 1;
    }
    tourCapture(context, QStringLiteral("peer-pulse"), QString());
    tourPrint(QStringLiteral("READY"));
    TourPeerInput input;
    struct Step
    {
        const char* told;
        const char* say;
    };
    for (const Step step : {Step{"POST ", "SEEN "}, Step{"COMMENTS ", "COMMENTED "}, Step{"BOOSTS ", "BOOSTED "}}) {
        QString line;
        auto told = tourWaitUntil(
            [&] {
                input.poll();
                for (const QString& heard : input.lines())
                    if (heard.startsWith(QLatin1String(step.told)))
                        line = heard.mid(int(qstrlen(step.told)));
                return !line.isEmpty() || input.closed();
            },
            180000);
        if (!co_await std::move(told) || line.isEmpty())
            co_return input.closed() ? (context.failed ? 1 : 0) : 1;
        const QString postId = line.section(QLatin1Char(' '), 0, 0);
        const qint64 count = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        const QString kind = QString::fromLatin1(step.told).trimmed();
        auto seen = tourWaitUntil(
            [window, postId, count, kind] {
                const std::optional<tolvik::CommunityPost> post = peerLivePulsePost(window, postId);
                if (!post)
                    return false;
                if (kind == QLatin1String("COMMENTS"))
                    return post->commentCount == count;
                if (kind == QLatin1String("BOOSTS"))
                    return post->boostCount == count;
                return true;
            },
            kPeerLiveShowCapMs);
        if (!co_await std::move(seen)) {
            tourCapture(context, QStringLiteral("peer-pulse-") + kind.toLower(), QStringLiteral("the stream did not follow"));
            tourPrintError(QStringLiteral("peer: Pulse never showed ") + QString::fromLatin1(step.told) + line);
            co_return 1;
        }
        tourPrint(QString::fromLatin1(step.say) + peerLiveNow());
        tourCapture(context, QStringLiteral("peer-pulse-") + kind.toLower(), QString());
    }
    co_return context.failed ? 1 : 0;
}
