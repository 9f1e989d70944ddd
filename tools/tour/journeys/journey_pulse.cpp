// Pulse: with the demo workspace's dashboard on and a few posts and outside updates in its feed, the
// "Pulse" tab opens the first entry beside the stream; J and K move through the entries, a click
// opens an update's reader, N opens the composer and a click on a row goes back to reading. Then
// offline: a link to a post that is not in the stream says "Couldn't load this post", and Retry reads
// it once the stand-in is back.
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "community/community_routes.h"
#include "core/dashboard/pulse_routes.h"
#include "core/features/workspace_module.h"
#include "dev_backend.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/pulse_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "services/community/community_service.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/keyed_list.h"
#include "widgets/community/pulse_stream.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QUuid>

namespace {

const QString kJourneyPulse = QStringLiteral("pulse");

tolvik::PulseScreen* journeyPulseScreen(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::PulseScreen* screen : window->findChildren<tolvik::PulseScreen*>()) {
        if (screen->isVisible())
            return screen;
    }
    return nullptr;
}

QWidget* journeyPulseShown(QWidget* window, const QString& name)
{
    if (!window)
        return nullptr;
    for (QWidget* w : window->findChildren<QWidget*>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

// The tappable frame of a stream row: a click lands on it as it does under a person's pointer.
QWidget* journeyPulseRowFrame(QWidget* row)
{
    QWidget* frame = row ? row->findChild<QWidget*>(QStringLiteral("pulse-row-frame")) : nullptr;
    return frame ? frame : row;
}

void journeyPulseClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    tourRestPointer();
}

void journeyPulseKey(QWidget* window, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target && target->window() == window ? target : window, key);
}

} // namespace

QCoro::Task<bool> journeyPulse(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, kJourneyPulse, kJourneyPulse, QStringLiteral("no main window"));
    tolvik::StateContainer& state = root->state();
    const std::optional<QString> workspace = state.read(tolvik::activeWorkspaceTeamIdProvider).state();
    tolvik::AccountSession* session = tolvik::sessionOf(state);
    if (!workspace || !session)
        co_return tourFail(context, kJourneyPulse, kJourneyPulse, QStringLiteral("no active workspace"));
    co_await state.read(tolvik::myTeamsProvider).setModule(*workspace, tolvik::WorkspaceModule::dashboard, true);
    auto on = tourWaitUntil([&state] { return state.read(tolvik::attentionUserIdProvider).state().has_value(); }, 10000);
    if (!co_await std::move(on))
        co_return tourFail(context, kJourneyPulse, kJourneyPulse, QStringLiteral("the dashboard did not switch on"));

    // The feed: two updates from outside sources, then three posts of the workspace (newest first),
    // and a public post that the workspace's stream does not hold.
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (context.backend) {
        const tolvik::Instant now = tolvik::Clock::instance().now();
        for (int i = 0; i < 2; ++i) {
            tolvik::devbackend::standInAddPulseUpdate(
                context.backend->store(), *workspace,
                tolvik::Json{{"id", QStringLiteral("update:%1-%2").arg(run).arg(i).toStdString()},
                             {"kind", "market"},
                             {"at", tolvik::formatWireTime(now.plusMillis(-(i + 1) * 60000)).toStdString()},
                             {"update",
                              {{"message_id", QStringLiteral("m-%1-%2").arg(run).arg(i).toStdString()},
                               {"room_id", "r-general"},
                               {"room_name", "General"},
                               {"source_name", i == 0 ? "Digest" : "Changelog"},
                               {"title", i == 0 ? "Three teams moved to weekly planning" : "Search finds files by content"},
                               {"summary", "A short read from the room's source."},
                               {"url", "https://example.com/digest"},
                               {"replies", i}}}});
        }
    }
    tolvik::CommunityService& community = tolvik::CommunityService::of(*session);
    for (const char* title : {"Launch notes are in", "Who wants to pair on the export bug?", "The new plans go live"}) {
        tolvik::CommunityPostDraft draft;
        draft.title = QString::fromUtf8(title);
        draft.teamId = *workspace;
        (void)co_await community.createPost(draft);
    }
    tolvik::CommunityPostDraft elsewhere;
    elsewhere.title = QStringLiteral("A public note");
    const tolvik::CommunityPost publicPost = co_await community.createPost(elsewhere);

    // The "Pulse" tab of the dashboard, pressed as a person does.
    tourPrint(QStringLiteral("   opened /home ") + tourOpen(*root, QStringLiteral("/home")));
    auto tab = tourWaitUntil(
        [window] {
            for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("dashboard-tab-label")))
                if (label->isVisible() && label->text() == QLatin1String("Pulse"))
                    return true;
            return false;
        },
        10000);
    if (!co_await std::move(tab))
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-tab"), QStringLiteral("no Pulse tab on /home"));
    for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("dashboard-tab-label"))) {
        if (label->isVisible() && label->text() == QLatin1String("Pulse")) {
            journeyPulseClick(label);
            break;
        }
    }
    QString first;
    auto opened = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-first"),
        [window, &first] {
            tolvik::PulseScreen* screen = journeyPulseScreen(window);
            if (!screen || screen->shownId().isEmpty() || screen->stream()->values().entries.size() < 5)
                return false;
            first = screen->shownId();
            return first == screen->stream()->values().entries.first().id;
        },
        QStringLiteral("the Pulse tab did not open the first entry"));
    if (!co_await std::move(opened))
        co_return false;

    // J to the second entry, J to the third, K back to the second.
    QStringList ids;
    for (const tolvik::PulseEntry& entry : journeyPulseScreen(window)->stream()->values().entries)
        ids << entry.id;
    journeyPulseKey(window, Qt::Key_J);
    auto second = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-j"),
        [window, ids] { return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == ids.value(1); },
        QStringLiteral("J did not move to the second entry"));
    if (!co_await std::move(second))
        co_return false;
    journeyPulseKey(window, Qt::Key_J);
    auto third = tourWaitUntil(
        [window, ids] { return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == ids.value(2); }, 10000);
    if (!co_await std::move(third))
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-j-again"), QStringLiteral("J did not move on"));
    journeyPulseKey(window, Qt::Key_K);
    auto back = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-k"),
        [window, ids] { return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == ids.value(1); },
        QStringLiteral("K did not move back"));
    if (!co_await std::move(back))
        co_return false;

    // An update's reader, opened from its row with the mouse.
    QString updateId;
    for (const QString& id : ids)
        if (id.startsWith(QLatin1String("update:")) && updateId.isEmpty())
            updateId = id;
    tolvik::PulseScreen* screen = journeyPulseScreen(window);
    QWidget* row = journeyPulseRowFrame(screen ? screen->stream()->list()->rowForKey(updateId) : nullptr);
    if (!row)
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-update"), QStringLiteral("no update row on show"));
    journeyPulseClick(row);
    auto update = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-update-reader"),
        [window, updateId] {
            return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == updateId &&
                   journeyPulseShown(window, QStringLiteral("pulse-update-reader")) != nullptr;
        },
        QStringLiteral("the update's row did not open its reader"));
    if (!co_await std::move(update))
        co_return false;

    // N: the composer; then back to reading by a click on the first row.
    journeyPulseKey(window, Qt::Key_N);
    auto composer = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-composer"),
        [window] { return journeyPulseShown(window, QStringLiteral("pulse-composer")) != nullptr; },
        QStringLiteral("N did not open the composer"));
    if (!co_await std::move(composer))
        co_return false;
    screen = journeyPulseScreen(window);
    QWidget* firstRow = journeyPulseRowFrame(screen ? screen->stream()->list()->rowForKey(first) : nullptr);
    if (!firstRow)
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-back"), QStringLiteral("no first row on show"));
    journeyPulseClick(firstRow);
    auto reading = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-back-to-reading"),
        [window, first] {
            return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == first &&
                   !journeyPulseShown(window, QStringLiteral("pulse-composer"));
        },
        QStringLiteral("a row did not leave the composer"));
    if (!co_await std::move(reading))
        co_return false;

    // Ada's own client keeps Pulse open, untouched: a post made here, a comment on it and the boost
    // below reach it within 2 s.
    TourPeer peer;
    if (!peer.start(context, kJourneyPulse, QStringLiteral("peer"), QStringLiteral("ada@tolvik.local"),
                    {QStringLiteral("--peer-pulse")}))
        co_return false;
    TourPeer* watching = &peer;
    auto up = tourWaitUntil([watching] { return watching->ready || !watching->running(); },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-peer"),
                           QStringLiteral("Ada's client did not open Pulse; its last words:\n") + peer.tail());
    const auto heardWithin = [&context, watching](QString said, qint64 since, QString capture) -> QCoro::Task<bool> {
        QString at;
        auto heard = tourWaitUntil(
            [watching, said, &at] {
                for (const QString& line : watching->lines)
                    if (line.startsWith(said))
                        at = line.mid(said.size());
                return !at.isEmpty() || !watching->running();
            },
            15000);
        co_await std::move(heard);
        if (at.isEmpty())
            co_return tourFail(context, kJourneyPulse, capture,
                               QStringLiteral("Ada's open Pulse did not show it; its last words:\n") + watching->tail());
        const qint64 lag = at.toLongLong() - since;
        tourPrint(QStringLiteral("   Ada's client showed it %1 ms later").arg(lag));
        if (lag > 2000)
            co_return tourFail(context, kJourneyPulse, capture, QStringLiteral("Ada's client showed it only after %1 ms").arg(lag));
        co_return true;
    };
    tolvik::CommunityPostDraft fresh;
    fresh.title = QStringLiteral("Fresh from the other desk");
    fresh.teamId = *workspace;
    const tolvik::CommunityPost made = co_await community.createPost(fresh);
    qint64 since = QDateTime::currentMSecsSinceEpoch();
    peer.tell(QStringLiteral("POST ") + made.id);
    auto postSeen = heardWithin(QStringLiteral("SEEN "), since, QStringLiteral("pulse-peer-post"));
    if (!co_await std::move(postSeen))
        co_return false;
    (void)co_await community.addComment(made.id, QStringLiteral("Looks good"), std::nullopt);
    since = QDateTime::currentMSecsSinceEpoch();
    peer.tell(QStringLiteral("COMMENTS ") + made.id + QStringLiteral(" 1"));
    auto commentSeen = heardWithin(QStringLiteral("COMMENTED "), since, QStringLiteral("pulse-peer-comment"));
    if (!co_await std::move(commentSeen))
        co_return false;

    // A post boosted from its reader with the Influence the demo person holds.
    QString postId;
    if (tolvik::PulseScreen* shown = journeyPulseScreen(window))
        for (const tolvik::PulseEntry& entry : shown->stream()->values().entries)
            if (postId.isEmpty() && entry.post)
                postId = entry.id;
    qint64 boostsBefore = 0;
    if (tolvik::PulseScreen* shown = journeyPulseScreen(window))
        for (const tolvik::PulseEntry& entry : shown->stream()->values().entries)
            if (entry.id == postId && entry.post)
                boostsBefore = entry.post->boostCount;
    QWidget* postRow = journeyPulseRowFrame(
        postId.isEmpty() ? nullptr : journeyPulseScreen(window)->stream()->list()->rowForKey(postId));
    if (!postRow)
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-boost"), QStringLiteral("no post row on show"));
    journeyPulseClick(postRow);
    auto boostShown = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-post-reader"),
        [window, postId] {
            return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == postId &&
                   journeyPulseShown(window, QStringLiteral("community-boost-button"));
        },
        QStringLiteral("a post's reader offers no Boost"));
    if (!co_await std::move(boostShown))
        co_return false;
    journeyPulseClick(journeyPulseShown(window, QStringLiteral("community-boost-button")));
    QWidget* confirm = nullptr;
    auto panel = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-boost-panel"),
        [&confirm] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    for (QWidget* w : top->findChildren<QWidget*>(QStringLiteral("community-boost-confirm")))
                        if (w->isVisible())
                            confirm = w;
            return confirm != nullptr;
        },
        QStringLiteral("Boost opened no panel"));
    if (!co_await std::move(panel))
        co_return false;
    journeyPulseClick(confirm);
    tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(window);
    auto boosted = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-boosted"),
        [snacks] { return snacks && snacks->isShowing() && snacks->currentText() == u"Boosted with 1 Influence"; },
        QStringLiteral("the boost was not told as \"Boosted with 1 Influence\""));
    if (!co_await std::move(boosted)) {
        tourPrint(QStringLiteral("   the snack bar says: ") + (snacks ? snacks->currentText() : QString()));
        co_return false;
    }
    since = QDateTime::currentMSecsSinceEpoch();
    peer.tell(QStringLiteral("BOOSTS ") + postId + QLatin1Char(' ') + QString::number(boostsBefore + 1));
    auto boostSeen = heardWithin(QStringLiteral("BOOSTED "), since, QStringLiteral("pulse-peer-boost"));
    if (!co_await std::move(boostSeen))
        co_return false;
    auto peerEnded = tourWaitUntil([watching] { return !watching->running(); }, 20000);
    co_await std::move(peerEnded);
    if (peer.process->exitCode() != 0)
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-peer-end"),
                           QStringLiteral("Ada's client ended badly:\n") + peer.tail());

    if (!context.stopBackend || !context.startBackendAgain)
        co_return true;

    // Offline: a link to a post the stream does not hold cannot be read; Retry reads it once back.
    context.backendAway = true;
    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
        router->go(tolvik::pulseRoute(publicPost.id));
    auto failed = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-offline-post"),
        [window] { return journeyPulseShown(window, QStringLiteral("pulse-retry-post")) != nullptr; },
        QStringLiteral("a linked post offline did not say it could not load"));
    if (!co_await std::move(failed))
        co_return false;
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kJourneyPulse, QStringLiteral("pulse-back-online"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    context.backendAway = false;
    tourPrint(QStringLiteral("   the stand-in is back"));
    journeyPulseClick(journeyPulseShown(window, QStringLiteral("pulse-retry-post")));
    auto read = tourCaptureWhen(
        context, kJourneyPulse, QStringLiteral("pulse-retried"),
        [window, id = publicPost.id] { return journeyPulseScreen(window) && journeyPulseScreen(window)->shownId() == id; },
        QStringLiteral("Retry did not read the linked post"));
    co_return co_await std::move(read);
}
