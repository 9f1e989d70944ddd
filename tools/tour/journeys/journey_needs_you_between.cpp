// One approval in two people's Needs you: Ada, on a second client, approves "Approve sending the
// launch e-mail" on its page; within 2 s it leaves the demo user's list and its done row says
// "Approved by Ada Lind". Then a race: while the demo's client has not yet heard that Ada approved
// a second one, its own click on the card's Approve reads as answered by her, with no failure.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "agents/approval_routes.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/workspace_module.h"
#include "dashboard/attention_routes.h"
#include "dev_backend.h"
#include "event_hub.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/needs_you_screen.h"
#include "store.h"
#include "widgets/common/keyed_list.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/ui/controls/app_button.h"

#include <QDateTime>
#include <QPointer>
#include <QProcess>
#include <QTest>

namespace {

const QString kNeedsYouBetween = QStringLiteral("needs-you-between");
constexpr auto kNeedsYouBetweenPeerEmail = "ada@tolvik.local";
constexpr int kNeedsYouBetweenReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;
const QString kNeedsYouBetweenFirst = QStringLiteral("att-approval");
// A second approval in both lists, for the race.
const QString kNeedsYouBetweenSecond = QStringLiteral("att-approval-follow-up");
const QString kNeedsYouBetweenSecondApproval = QStringLiteral("apr-follow-up");
const QString kNeedsYouBetweenByAda = QStringLiteral("Approved by Ada Lind");

// Live frames to one person held back while a race is staged, then let through in order.
class NeedsYouBetweenHeld final : public tolvik::devbackend::LiveDelivery
{
public:
    NeedsYouBetweenHeld(tolvik::devbackend::LiveDelivery* inner, QString userId)
        : _inner(inner), _userId(std::move(userId))
    {
    }
    void deliverToUser(const QString& userId, const QString& topic, const tolvik::Json& data) override
    {
        if (userId == _userId)
            _held.append({topic, data});
        else if (_inner)
            _inner->deliverToUser(userId, topic, data);
    }
    void deliverToTopic(const QString& topic, const tolvik::Json& data) override
    {
        if (_inner)
            _inner->deliverToTopic(topic, data);
    }
    tolvik::devbackend::LiveDelivery* inner() const { return _inner; }
    void release()
    {
        for (const auto& [topic, data] : std::as_const(_held))
            if (_inner)
                _inner->deliverToUser(_userId, topic, data);
        _held.clear();
    }

private:
    tolvik::devbackend::LiveDelivery* _inner;
    QString _userId;
    QList<std::pair<QString, tolvik::Json>> _held;
};

tolvik::NeedsYouScreen* needsYouBetweenScreen(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::NeedsYouScreen* screen : window->findChildren<tolvik::NeedsYouScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

bool needsYouBetweenListed(const tolvik::AttentionListState& list, const QString& itemId)
{
    for (const tolvik::AttentionItem& item : list.items)
        if (item.id == itemId)
            return true;
    return false;
}

// Both people's lists get a second approval like the first, before either client reads its list.
// Told by "attention.changed", as the stand-in's own writes are: written into the store alone, it
// reached a client only if its list had not been read yet, which on a loaded machine it had.
void needsYouBetweenSecondApproval(tolvik::devbackend::DevBackend& backend, const QStringList& people)
{
    tolvik::devbackend::Store& store = backend.store();
    for (const QString& person : people) {
        tolvik::Json rows = tolvik::devbackend::standInAttentionItems(store, person);
        tolvik::Json copy;
        for (const tolvik::Json& row : rows)
            if (row.value("id", std::string()) == kNeedsYouBetweenFirst.toStdString())
                copy = row;
        if (copy.is_null())
            continue;
        copy["id"] = kNeedsYouBetweenSecond.toStdString();
        copy["title"] = "Approve sending the follow-up e-mail";
        for (tolvik::Json& action : copy["actions"])
            action["args"]["approval_id"] = kNeedsYouBetweenSecondApproval.toStdString();
        copy.erase("home");
        rows.push_back(copy);
        tolvik::devbackend::standInSetAttentionItems(store, person, rows);
        backend.events().publishInbox(person, QStringLiteral("attention.changed"), QStringLiteral("dashboard"),
                                      tolvik::Json::object());
    }
}

// Opens the item's card on the demo's /home by a click on its row; its Approve, once it takes clicks.
QCoro::Task<tolvik::AppButton*> needsYouBetweenApprove(TourContext& context, QPointer<QWidget> window, QString itemId)
{
    tolvik::NeedsYouScreen* screen = needsYouBetweenScreen(window);
    if (!screen || !screen->list())
        co_return nullptr;
    const QString key = QStringLiteral("open:") + itemId;
    screen->list()->list()->scrollToKey(key);
    auto rowShown = tourWaitUntil([screen, key] { return screen->list()->list()->rowForKey(key) != nullptr; }, 8000);
    if (!co_await std::move(rowShown))
        co_return nullptr;
    QWidget* row = screen->list()->list()->rowForKey(key);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    tourRestPointer();
    tolvik::AppButton* approve = nullptr;
    auto card = tourCaptureWhen(
        context, kNeedsYouBetween, QStringLiteral("needs-you-between-card"),
        [window, itemId, &approve] {
            tolvik::NeedsYouScreen* shown = needsYouBetweenScreen(window);
            tolvik::AttentionCard* open = shown ? shown->card() : nullptr;
            approve = open && shown->shownItemId() == itemId && open->actionBar()
                          ? open->actionBar()->buttonFor(QStringLiteral("approve"))
                          : nullptr;
            return approve && approve->isVisible() && approve->interactionEnabled();
        },
        QStringLiteral("a click on the approval's row did not open its card with \"Approve\""));
    if (!co_await std::move(card))
        co_return nullptr;
    co_return approve;
}

} // namespace

QCoro::Task<bool> journeyNeedsYouBetween(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, kNeedsYouBetween, kNeedsYouBetween, QStringLiteral("no main window or no stand-in"));
    tolvik::StateContainer& state = root->state();
    tolvik::devbackend::Store& store = context.backend->store();
    const QString me = state.read(tolvik::ownUserIdProvider).state().value_or(QString());
    const std::optional<tolvik::devbackend::UserRecord> ada = store.userByEmail(QString::fromLatin1(kNeedsYouBetweenPeerEmail));
    if (me.isEmpty() || !ada)
        co_return tourFail(context, kNeedsYouBetween, kNeedsYouBetween, QStringLiteral("no demo user or no Ada"));

    // The demo workspace's dashboard, switched on by its owner, for both of them.
    const std::optional<QString> workspace = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    if (!workspace)
        co_return tourFail(context, kNeedsYouBetween, kNeedsYouBetween, QStringLiteral("no active workspace"));
    co_await state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::dashboard, true);
    auto on = tourWaitUntil([&state] { return state.read(tolvik::attentionUserIdProvider).state().has_value(); }, 10000);
    if (!co_await std::move(on))
        co_return tourFail(context, kNeedsYouBetween, kNeedsYouBetween, QStringLiteral("the dashboard did not switch on"));
    tourPrint(QStringLiteral("   opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    // The second approval comes once the demo's list has been read, so it always arrives by its event.
    auto first = tourWaitUntil(
        [&state] { return needsYouBetweenListed(state.read(tolvik::attentionProvider).state(), kNeedsYouBetweenFirst); },
        15000);
    if (!co_await std::move(first))
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-listed"),
                           QStringLiteral("the demo's Needs you does not list the launch e-mail's approval"));
    needsYouBetweenSecondApproval(*context.backend, {me, ada->id});
    auto listed = tourWaitUntil(
        [&state] {
            const tolvik::AttentionListState& list = state.read(tolvik::attentionProvider).state();
            return needsYouBetweenListed(list, kNeedsYouBetweenFirst) && needsYouBetweenListed(list, kNeedsYouBetweenSecond);
        },
        15000);
    if (!co_await std::move(listed))
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-listed"),
                           QStringLiteral("the demo's Needs you does not take in a second approval told by its event"));

    TourPeer peer;
    if (!peer.start(context, kNeedsYouBetween, QStringLiteral("peer"), QString::fromLatin1(kNeedsYouBetweenPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("screen"), QStringLiteral("--peer-route"),
                     QStringLiteral("/home/") + kNeedsYouBetweenFirst}))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kNeedsYouBetweenReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-peer"),
                           QStringLiteral("Ada's client did not open the approval; its last words:\n") + peer.tail());

    // Live: Ada approves the first; the demo's list lets it go within 2 s, as answered by her.
    auto approving = tourPeerClicks(peer, kNeedsYouBetween, QStringLiteral("Approve"));
    const std::optional<qint64> pressedAt = co_await std::move(approving);
    if (!pressedAt)
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-ada"),
                           QStringLiteral("Ada's client offered no \"Approve\" on the approval's page"));
    QString label;
    auto left = tourWaitUntil(
        [&state, &label] {
            const tolvik::AttentionListState& list = state.read(tolvik::attentionProvider).state();
            const std::optional<tolvik::AttentionDoneRecord> done = list.doneFor(kNeedsYouBetweenFirst);
            label = done ? done->label : QString();
            return !needsYouBetweenListed(list, kNeedsYouBetweenFirst) && done;
        },
        10000);
    const bool gone = co_await std::move(left);
    const qint64 lag = QDateTime::currentMSecsSinceEpoch() - *pressedAt;
    tourPrint(QStringLiteral("   the demo's list let the approval go %1 ms after Ada's press, as \"%2\"").arg(lag).arg(label));
    if (!gone || lag > 2000 * tourBuildSlowdown())
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-left"),
                           QStringLiteral("the demo's list did not let Ada's approval go within 2 s of her press"));
    if (label != kNeedsYouBetweenByAda)
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-left"),
                           QStringLiteral("the done row says \"%1\", not \"%2\"").arg(label, kNeedsYouBetweenByAda));
    {
        tolvik::NeedsYouScreen* screen = needsYouBetweenScreen(window);
        const QString doneKey = QStringLiteral("done:") + kNeedsYouBetweenFirst;
        if (screen && screen->list())
            screen->list()->list()->scrollToKey(doneKey);
        auto drawn = tourCaptureWhen(
            context, kNeedsYouBetween, QStringLiteral("needs-you-between-done"),
            [window, doneKey] {
                tolvik::NeedsYouScreen* shown = needsYouBetweenScreen(window);
                QWidget* row = shown && shown->list() ? shown->list()->list()->rowForKey(doneKey) : nullptr;
                return row && row->accessibleDescription().contains(kNeedsYouBetweenByAda);
            },
            QStringLiteral("the demo's done row does not say \"Approved by Ada Lind\""));
        if (!co_await std::move(drawn))
            co_return false;
    }

    // The race: the demo's card shows Approve on the second while its client has not heard yet
    // that Ada approved it; its click then reads as answered by her, not as a failure.
    auto demoCard = needsYouBetweenApprove(context, window, kNeedsYouBetweenSecond);
    tolvik::AppButton* stale = co_await std::move(demoCard);
    if (!stale)
        co_return false;
    QPointer<tolvik::AppButton> staleGuard(stale);
    tolvik::devbackend::EventHub& hub = context.backend->events();
    NeedsYouBetweenHeld held(hub.delivery(), me);
    hub.setDelivery(&held);
    peer.tell(QStringLiteral("OPEN /home/") + kNeedsYouBetweenSecond);
    auto peerOpened = tourWaitUntil([reading] { return reading->lines.filter(QStringLiteral("OPENED ")).size() > 0; }, 10000);
    co_await std::move(peerOpened);
    auto secondPress = tourPeerClicks(peer, kNeedsYouBetween, QStringLiteral("Approve"));
    const std::optional<qint64> secondAt = co_await std::move(secondPress);
    auto decided = tourWaitUntil(
        [&store] { return tolvik::devbackend::standInApprovalDecision(store, kNeedsYouBetweenSecondApproval).has_value(); },
        10000);
    const bool adaDecided = secondAt && co_await std::move(decided);
    if (!adaDecided) {
        hub.setDelivery(held.inner());
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-race"),
                           QStringLiteral("Ada's client did not approve the second approval; its last words:\n") + peer.tail());
    }
    const bool stillOffered = staleGuard && staleGuard->isVisible() && staleGuard->interactionEnabled()
                              && needsYouBetweenListed(state.read(tolvik::attentionProvider).state(), kNeedsYouBetweenSecond);
    if (stillOffered) {
        // The stand-in refuses the late answer: that refusal is the race.
        context.expectedHttp << QStringLiteral("POST /api/v1/approvals/") + kNeedsYouBetweenSecondApproval
                                    + QStringLiteral("/approve -> 409");
        QTest::mouseClick(staleGuard, Qt::LeftButton, {}, staleGuard->rect().center());
        tourRestPointer();
    }
    QString raced;
    bool failed = false;
    auto answered = tourWaitUntil(
        [&state, &raced, &failed] {
            const tolvik::AttentionListState& list = state.read(tolvik::attentionProvider).state();
            const std::optional<tolvik::AttentionDoneRecord> done = list.doneFor(kNeedsYouBetweenSecond);
            raced = done ? done->label : QString();
            failed = list.failed.contains(kNeedsYouBetweenSecond);
            return failed || (done && !needsYouBetweenListed(list, kNeedsYouBetweenSecond));
        },
        10000);
    const bool ended = co_await std::move(answered);
    hub.setDelivery(held.inner());
    held.release();
    tourCapture(context, QStringLiteral("needs-you-between-raced"), QString());
    if (!stillOffered)
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-race"),
                           QStringLiteral("the demo's card no longer offered Approve before its click"));
    if (!ended || failed || raced != kNeedsYouBetweenByAda)
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-race"),
                           QStringLiteral("the demo's late Approve did not read as answered by Ada: failed %1, done row \"%2\"")
                               .arg(failed)
                               .arg(raced));

    peer.tell(QStringLiteral("DONE"));
    auto quit = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(quit);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, kNeedsYouBetween, QStringLiteral("needs-you-between-peer-end"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    co_return true;
}
