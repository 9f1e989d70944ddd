// The home screen: with the demo workspace's dashboard switched on, "/home" opens the first item's
// card beside the list; the assistant strip's "More" menu answers "Not mine" with the mouse, and
// Undo brings the item back. A reply typed into the card's conversation is sent with its button.
// On a narrow window the items are pages of cards: PageDown turns one, a click opens its page and
// the back button returns to the feed. Then offline: "Not mine" fails with Retry, which lands it
// once the stand-in is back.
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/features/workspace_module.h"
#include "dashboard/attention_routes.h"
#include "dev_backend.h"
#include "store.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/attention_conversation.h"
#include "widgets/common/keyed_list.h"
#include "widgets/dashboard/dashboard_header.h"
#include "widgets/dashboard/needs_you_feed.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/ui/text/app_input.h"
#include "screens/dashboard/needs_you_screen.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTest>

namespace {

const QString kJourneyNeedsYou = QStringLiteral("needs-you");

// A shown widget of that name in any window (menus open in windows of their own).
QWidget* journeyNeedsYouShown(const QString& namePrefix)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (w->isVisible() && w->objectName().startsWith(namePrefix))
                return w;
        }
    }
    return nullptr;
}

tolvik::NeedsYouScreen* journeyNeedsYouScreen(QWidget* window)
{
    for (tolvik::NeedsYouScreen* screen : window->findChildren<tolvik::NeedsYouScreen*>()) {
        if (screen->isVisible())
            return screen;
    }
    return nullptr;
}

// The visible "Undo" of the opened card: its done notice's, or the strip's for an answer that stayed.
tolvik::AppButton* journeyNeedsYouUndo(QWidget* window)
{
    tolvik::NeedsYouScreen* screen = journeyNeedsYouScreen(window);
    tolvik::AttentionCard* card = screen ? screen->card() : nullptr;
    if (!card)
        return nullptr;
    if (tolvik::AppButton* notice = card->noticeButton(); notice && notice->isVisible() &&
                                                          notice->label() == QLatin1String("Undo"))
        return notice;
    auto* strip = card->findChild<tolvik::AppButton*>(QStringLiteral("wendo-strip-undo"));
    return strip && strip->isVisible() ? strip : nullptr;
}

void journeyNeedsYouClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    tourRestPointer();
}

const QString kJourneyNeedsYouApproval = QStringLiteral("att-approval");

// Items open in the holder, which the header's count and the pager count.
bool journeyNeedsYouLists(const tolvik::AttentionListState& list, const QString& itemId)
{
    for (const tolvik::AttentionItem& item : list.items)
        if (item.id == itemId)
            return true;
    return false;
}

qint64 journeyNeedsYouOpen(const tolvik::AttentionListState& list)
{
    qint64 open = 0;
    for (const tolvik::AttentionItem& item : list.items)
        open += item.state == tolvik::AttentionState::open;
    return open;
}

// A second client of the same person watches "/home" while this one approves on the approval's
// card, opened by a click on its row: the stand-in closes the item, and the other client drops it
// within 2 s without a click; both headers count what is open.
QCoro::Task<bool> journeyNeedsYouApproveBesideAnotherClient(TourContext& context, QPointer<QWidget> window,
                                                            tolvik::StateContainer& state)
{
    TourPeer peer;
    if (!peer.start(context, kJourneyNeedsYou, QStringLiteral("peer"), context.email,
                    {QStringLiteral("--peer-needs-you"), kJourneyNeedsYouApproval}))
        co_return false;
    TourPeer* watching = &peer;
    auto up = tourWaitUntil([watching] { return watching->ready || !watching->running(); },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-peer"),
                           QStringLiteral("the second client did not list the approval; its last words:\n") + peer.tail());

    const QString key = QStringLiteral("open:") + kJourneyNeedsYouApproval;
    tolvik::NeedsYouScreen* screen = journeyNeedsYouScreen(window);
    if (!screen || !screen->list())
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-approval"), QStringLiteral("no list"));
    screen->list()->list()->scrollToKey(key);
    auto rowShown = tourWaitUntil([screen, key] { return screen->list()->list()->rowForKey(key) != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(rowShown))
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-approval"),
                           QStringLiteral("the list shows no row for the approval"));
    journeyNeedsYouClick(screen->list()->list()->rowForKey(key));
    tolvik::AppButton* approve = nullptr;
    auto card = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-approval"),
        [window, &approve] {
            tolvik::NeedsYouScreen* shown = window ? journeyNeedsYouScreen(window) : nullptr;
            tolvik::AttentionCard* open = shown ? shown->card() : nullptr;
            approve = open && shown->shownItemId() == kJourneyNeedsYouApproval && open->actionBar()
                          ? open->actionBar()->buttonFor(QStringLiteral("approve"))
                          : nullptr;
            return approve && approve->isVisible() && approve->interactionEnabled();
        },
        QStringLiteral("a click on the approval's row did not open its card with \"Approve\""));
    if (!co_await std::move(card))
        co_return false;
    journeyNeedsYouClick(approve);

    qint64 closedAt = 0;
    tolvik::devbackend::DevBackend* backend = context.backend;
    const QString me = state.read(tolvik::ownUserIdProvider).state().value_or(QString());
    auto closed = tourWaitUntil(
        [backend, me, &closedAt] {
            if (!backend)
                return false;
            for (const auto& row : tolvik::devbackend::standInAttentionItems(backend->store(), me))
                if (row.value("id", std::string()) == kJourneyNeedsYouApproval.toStdString())
                    return false;
            closedAt = QDateTime::currentMSecsSinceEpoch();
            return true;
        },
        10000);
    if (backend && !co_await std::move(closed))
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-approved"),
                           QStringLiteral("after Approve the stand-in still lists the approval as open"));
    QString gone;
    auto elsewhere = tourWaitUntil(
        [watching, &gone] {
            for (const QString& line : watching->lines)
                if (line.startsWith(QLatin1String("GONE ")))
                    gone = line.mid(5);
            return !gone.isEmpty() || !watching->running();
        },
        10000);
    co_await std::move(elsewhere);
    if (gone.isEmpty())
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-approved"),
                           QStringLiteral("the second client kept the approved item; its last words:\n") + peer.tail());
    const qint64 lag = closedAt > 0 ? gone.toLongLong() - closedAt : 0;
    tourPrint(QStringLiteral("   the second client dropped the approval %1 ms after the stand-in closed it").arg(lag));
    if (lag > 2000)
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-approved"),
                           QStringLiteral("the second client dropped the approval only after %1 ms").arg(lag));
    QString why;
    auto counted = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-approved"),
        [window, &state, &why] {
            tolvik::NeedsYouScreen* shown = window ? journeyNeedsYouScreen(window) : nullptr;
            const tolvik::AttentionListState& list = state.read(tolvik::attentionProvider).state();
            why = QStringLiteral("screen %1 listed %2 header %3 counts %4 open %5")
                      .arg(shown != nullptr)
                      .arg(journeyNeedsYouLists(list, kJourneyNeedsYouApproval))
                      .arg(shown ? shown->header()->values().openCount : -1)
                      .arg(list.counts.open)
                      .arg(journeyNeedsYouOpen(list));
            return shown && !journeyNeedsYouLists(list, kJourneyNeedsYouApproval) &&
                   shown->header()->values().openCount == journeyNeedsYouOpen(list) &&
                   list.counts.open == journeyNeedsYouOpen(list);
        },
        QStringLiteral("after Approve the header's count and the open items disagree"));
    tourPrint(QStringLiteral("   ") + why);
    if (!co_await std::move(counted))
        co_return false;
    auto ended = tourWaitUntil([watching] { return !watching->running(); }, 20000);
    co_await std::move(ended);
    if (peer.running() || peer.process->exitCode() != 0)
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-peer-end"),
                           QStringLiteral("the second client's counts disagreed; its last words:\n") + peer.tail());
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyNeedsYou(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, kJourneyNeedsYou, kJourneyNeedsYou, QStringLiteral("no main window"));
    // The demo workspace starts without the dashboard: switched on as its owner does in the settings.
    tolvik::StateContainer& state = root->state();
    const std::optional<QString> workspace = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    if (!workspace)
        co_return tourFail(context, kJourneyNeedsYou, kJourneyNeedsYou, QStringLiteral("no active workspace"));
    co_await state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::dashboard, true);
    auto on = tourWaitUntil([&state] { return state.read(tolvik::attentionUserIdProvider).state().has_value(); }, 10000);
    if (!co_await std::move(on))
        co_return tourFail(context, kJourneyNeedsYou, kJourneyNeedsYou, QStringLiteral("the dashboard did not switch on"));
    tourPrint(QStringLiteral("   opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    QString firstId;
    auto opened = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-first-card"),
        [window, &firstId] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            if (!screen || !screen->card())
                return false;
            firstId = screen->shownItemId();
            return !firstId.isEmpty();
        },
        QStringLiteral("\"/home\" did not open a card"));
    if (!co_await std::move(opened))
        co_return false;
    auto approved = journeyNeedsYouApproveBesideAnotherClient(context, window, state);
    if (!co_await std::move(approved))
        co_return false;
    // The next item, opened by a click on its row as a person goes on.
    QString nextId;
    for (const tolvik::AttentionItem& item : state.read(tolvik::attentionProvider).state().items)
        if (nextId.isEmpty() && item.state == tolvik::AttentionState::open)
            nextId = item.id;
    if (tolvik::NeedsYouScreen* screen = journeyNeedsYouScreen(window); screen && !nextId.isEmpty()) {
        screen->list()->list()->scrollToKey(QStringLiteral("open:") + nextId);
        auto rowShown = tourWaitUntil(
            [screen, nextId] { return screen->list()->list()->rowForKey(QStringLiteral("open:") + nextId) != nullptr; }, kTourShowCapMs);
        if (co_await std::move(rowShown))
            journeyNeedsYouClick(screen->list()->list()->rowForKey(QStringLiteral("open:") + nextId));
    }
    auto next = tourWaitUntil(
        [window, &firstId] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            if (!screen || !screen->card() || screen->shownItemId() == kJourneyNeedsYouApproval)
                return false;
            firstId = screen->shownItemId();
            return !firstId.isEmpty() && journeyNeedsYouShown(QStringLiteral("wendo-strip-more"));
        },
        10000);
    if (!co_await std::move(next))
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-next-card"),
                           QStringLiteral("no card was open after the approval"));

    // The stand-in passes the item on, undoably, as a backend does for "Not mine".
    if (context.backend)
        tolvik::devbackend::standInScriptAttentionAnswer(
            context.backend->store(), firstId,
            {{"ends", "me"}, {"effect", "Passed back to Noor"}, {"can_undo", true}});

    // "Not mine" from the strip's menu, as a person picks it.
    QWidget* more = journeyNeedsYouShown(QStringLiteral("wendo-strip-more"));
    if (!more)
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-more"),
                           QStringLiteral("the card's strip offers no \"More\""));
    journeyNeedsYouClick(more);
    auto menu = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-more-menu"),
        [] { return journeyNeedsYouShown(QStringLiteral("wendo-strip-option-not_mine")) != nullptr; },
        QStringLiteral("the menu did not offer \"Not mine\""));
    if (!co_await std::move(menu))
        co_return false;
    journeyNeedsYouClick(journeyNeedsYouShown(QStringLiteral("wendo-strip-option-not_mine")));
    auto answered = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-not-mine"),
        [window] { return window && journeyNeedsYouUndo(window) && journeyNeedsYouUndo(window)->interactionEnabled(); },
        QStringLiteral("answering \"Not mine\" offered no Undo"));
    if (!co_await std::move(answered))
        co_return false;

    journeyNeedsYouClick(journeyNeedsYouUndo(window));
    auto undone = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-undone"),
        [window, firstId] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            return screen && screen->card() && screen->shownItemId() == firstId && !journeyNeedsYouUndo(window) &&
                   screen->card()->noticeText().isEmpty();
        },
        QStringLiteral("Undo did not bring the item back"));
    if (!co_await std::move(undone))
        co_return false;
    // A reply in the card's conversation, typed and sent as a person does.
    {
        tolvik::NeedsYouScreen* screen = journeyNeedsYouScreen(window);
        tolvik::AttentionConversation* conversation = screen && screen->card() ? screen->card()->conversation() : nullptr;
        tolvik::AttentionReplyBox* box = conversation ? conversation->replyBox() : nullptr;
        if (!box)
            co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-reply"),
                               QStringLiteral("the opened card has no reply box"));
        journeyNeedsYouClick(box->field()->editor());
        QTest::keyClicks(box->field()->editor(), QStringLiteral("The round one, please."));
        if (!box->sendButton()->interactionEnabled())
            co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-reply"),
                               QStringLiteral("\"Send\" stayed off with a reply typed"));
        journeyNeedsYouClick(box->sendButton());
        auto replied = tourCaptureWhen(
            context, kJourneyNeedsYou, QStringLiteral("needs-you-replied"),
            [&state, firstId] {
                const QList<tolvik::CardReply> replies =
                    state.read(tolvik::attentionProvider).state().replies.value(firstId);
                return !replies.isEmpty() && !replies.last().sending;
            },
            QStringLiteral("the reply was not handed over"));
        if (!co_await std::move(replied))
            co_return false;
        // It landed in the conversation the card shows: its room, or the thread under its message.
        if (context.backend) {
            const std::optional<tolvik::AttentionItem> item = state.read(tolvik::attentionProvider).state().itemFor(firstId);
            const QString me = state.read(tolvik::ownUserIdProvider).state().value_or(QString());
            QString landedIn;
            auto landed = tourWaitUntil(
                [&context, me, &landedIn] {
                    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(me))
                        for (const auto& row : context.backend->store().roomMessages(room.id, 0, 0, 50, true))
                            if (row.value("content", std::string()) == "The round one, please.")
                                landedIn = room.id;
                    return !landedIn.isEmpty();
                },
                kTourShowCapMs);
            const bool stored = co_await std::move(landed);
            const bool inItsRoom = item && item->home &&
                                   (landedIn == item->home->roomId ||
                                    (item->home->messageId && !landedIn.isEmpty() &&
                                     context.backend->store().isParticipant(item->home->roomId, me)));
            if (!stored || !inItsRoom)
                co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-replied"),
                                   QStringLiteral("the card's reply is not in the conversation it shows"));
        }
    }

    // Narrow: the feed of cards, paged by key, a card opened by a click and back again (from the
    // list's own address: an item's address opens its page).
    tourPrint(QStringLiteral("   opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    const QSize wideSize = window->size();
    window->resize(600, wideSize.height());
    tolvik::NeedsYouFeed* feed = nullptr;
    auto paged = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-narrow-feed"),
        [window, &feed] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            feed = screen ? screen->feed() : nullptr;
            return feed && feed->isVisible() && feed->pageCount() > 2 && feed->cardAt(0);
        },
        QStringLiteral("a narrow window showed no feed of cards"));
    if (!co_await std::move(paged))
        co_return false;
    QTest::keyClick(feed, Qt::Key_PageDown);
    tourRestPointer();
    if (feed->currentPage() != 1)
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-narrow-page"),
                           QStringLiteral("PageDown did not turn to the second card"));
    auto settledPage = tourWaitUntil([feed] { return feed->cardAt(1) && feed->cardAt(1)->isVisible(); }, kTourShowCapMs);
    (void)co_await std::move(settledPage);
    journeyNeedsYouClick(feed->cardAt(1));
    auto page = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-narrow-opened"),
        [window] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            return screen && screen->openedCardPage() && screen->card() &&
                   screen->openedCaption().startsWith(QLatin1String("2 of "));
        },
        QStringLiteral("a click on the second card did not open its page"));
    if (!co_await std::move(page))
        co_return false;
    journeyNeedsYouClick(journeyNeedsYouScreen(window)->backButton());
    auto backToFeed = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-narrow-back"),
        [window] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            return screen && !screen->openedCardPage() && screen->feed()->isVisible();
        },
        QStringLiteral("back did not return to the feed"));
    if (!co_await std::move(backToFeed))
        co_return false;
    window->resize(wideSize);
    auto wideAgain = tourWaitUntil(
        [window] {
            tolvik::NeedsYouScreen* screen = window ? journeyNeedsYouScreen(window) : nullptr;
            return screen && screen->card() && journeyNeedsYouShown(QStringLiteral("wendo-strip-more"));
        },
        kTourShowCapMs);
    if (!co_await std::move(wideAgain))
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-wide-again"),
                           QStringLiteral("the wide window did not open a card again"));

    if (!context.stopBackend || !context.startBackendAgain)
        co_return true;

    // Offline: "Not mine" fails with its sentence and Retry; once the stand-in is back, Retry lands it.
    context.backendAway = true;
    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    journeyNeedsYouClick(journeyNeedsYouShown(QStringLiteral("wendo-strip-more")));
    auto offlineMenu = tourWaitUntil(
        [] { return journeyNeedsYouShown(QStringLiteral("wendo-strip-option-not_mine")) != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(offlineMenu))
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-offline"),
                           QStringLiteral("the menu did not open offline"));
    journeyNeedsYouClick(journeyNeedsYouShown(QStringLiteral("wendo-strip-option-not_mine")));
    auto refused = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-offline-failed"),
        [] { return journeyNeedsYouShown(QStringLiteral("attention-failure")) != nullptr; },
        QStringLiteral("\"Not mine\" offline showed no failure"));
    if (!co_await std::move(refused))
        co_return false;
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    context.backendAway = false;
    tourPrint(QStringLiteral("   the stand-in is back"));
    if (context.backend)
        tolvik::devbackend::standInScriptAttentionAnswer(
            context.backend->store(), firstId,
            {{"ends", "me"}, {"effect", "Passed back to Noor"}, {"can_undo", true}});
    tolvik::AppButton* retry = nullptr;
    for (tolvik::AppButton* button : window->findChildren<tolvik::AppButton*>())
        if (button->isVisible() && button->label() == QLatin1String("Retry"))
            retry = button;
    if (!retry)
        co_return tourFail(context, kJourneyNeedsYou, QStringLiteral("needs-you-back"),
                           QStringLiteral("the failure offers no Retry"));
    journeyNeedsYouClick(retry);
    auto landed = tourCaptureWhen(
        context, kJourneyNeedsYou, QStringLiteral("needs-you-retried"),
        [window] {
            return window && journeyNeedsYouUndo(window) && journeyNeedsYouUndo(window)->interactionEnabled() &&
                   !journeyNeedsYouShown(QStringLiteral("attention-failure"));
        },
        QStringLiteral("Retry after the stand-in came back did not answer \"Not mine\""));
    co_return co_await std::move(landed);
}
