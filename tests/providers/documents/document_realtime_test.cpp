#include "providers/documents/document_realtime.h"

#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_events_service.h"
#include "services/documents/document_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QHash>

namespace tolvik {
namespace {

Instant realtimeAt(int hour)
{
    return Instant::fromSeconds(1714550400 + hour * 3600); // 2024-05-01 at that hour, UTC
}

Document realtimeDocument(const char* id, const char* title, const char* team = "team-a", int hour = 1)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.teamId = QString::fromLatin1(team);
    document.updatedAt = realtimeAt(hour);
    document.createdAt = realtimeAt(0);
    return document;
}

QStringList realtimeIds(const QList<Document>& documents)
{
    QStringList ids;
    for (const Document& document : documents)
        ids << document.id;
    return ids;
}

class RealtimeListedDocuments final : public DocumentService
{
public:
    QList<Document> listed;
    int lists = 0;
    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        ++lists;
        QList<Document> copy = listed;
        co_return copy;
    }
};

// Ada ("me") in workspace team-a, with d1 and d2 listed.
class DocumentRealtimeTest : public ::testing::Test
{
protected:
    DocumentRealtimeTest()
        : events([this](const QString& userId, DocumentEventsService::InboxHandler) {
            followed << userId;
            return DocumentEventsService::Remover([this] { ++unfollowed; });
        })
        , state(root, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-a"))),
                       documentServiceProvider.overrideWith(
                           [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&documents); }),
                       allDocumentsProvider.inScope(), openDocumentsProvider.inScope(),
                       documentRealtimeNotifierProvider.overrideWith([this](StateContainer& c) {
                           DocumentRealtimeDeps deps;
                           deps.userId = QStringLiteral("me");
                           deps.events = &events;
                           deps.onReconnect = [this](std::function<void()> hook) {
                               reconnect = std::move(hook);
                               return std::function<void()>([] {});
                           };
                           deps.fetch = [this](QString id) -> QCoro::Task<std::optional<Document>> {
                               fetched << id;
                               co_return server.contains(id) ? std::optional<Document>(server.value(id)) : std::nullopt;
                           };
                           deps.refreshShared = [this] { ++sharedRefreshes; };
                           return std::make_unique<DocumentRealtimeNotifier>(c, std::move(deps));
                       })})
    {
        documents.listed = {realtimeDocument("d1", "Plan"), realtimeDocument("d2", "Notes")};
        test::waitForTask(list().refreshDocuments());
        state.read(documentRealtimeNotifierProvider);
    }

    AllDocumentsNotifier& list() { return state.read(allDocumentsProvider); }
    OpenDocumentsNotifier& open() { return state.read(openDocumentsProvider); }
    // Delivered as the inbox would, then every fetch and apply allowed to finish.
    void deliver(Json data)
    {
        events.route(QStringLiteral("documents.changed"), data);
        test::drainEvents();
    }
    static Json change(const char* id, const char* action, const char* actor = "bo", const char* team = "team-a")
    {
        return Json{{"document_id", id}, {"action", action}, {"team_id", team}, {"actor_id", actor},
                    {"updated_at", formatWireTime(realtimeAt(2)).toStdString()}};
    }

    RealtimeListedDocuments documents;
    QStringList followed;
    int unfollowed = 0;
    DocumentEventsService events;
    std::function<void()> reconnect;
    QHash<QString, Document> server;
    QStringList fetched;
    int sharedRefreshes = 0;
    StateContainer root;
    StateContainer state;
};

TEST_F(DocumentRealtimeTest, ADeletedPrimaryLeavesTheListAndTrailAndTheSecondaryMovesUp)
{
    EXPECT_EQ(followed, QStringList{QStringLiteral("me")});
    open().open(realtimeDocument("d1", "Plan"));
    open().open(realtimeDocument("d2", "Notes"), OpenDocumentsNotifier::OpenOptions{.from = DocumentPane::primary});
    ASSERT_TRUE(open().state().secondary);

    deliver(change("d1", "deleted"));
    EXPECT_EQ(realtimeIds(list().state().allDocuments), QStringList{QStringLiteral("d2")});
    ASSERT_TRUE(open().state().primary);
    EXPECT_EQ(open().state().primary->document.id, QStringLiteral("d2"));
    EXPECT_FALSE(open().state().secondary);
    for (const DocumentPanesSnapshot& step : open().state().trail) {
        EXPECT_FALSE(step.primary && step.primary->document.id == QStringLiteral("d1"));
        EXPECT_FALSE(step.secondary && step.secondary->document.id == QStringLiteral("d1"));
    }
    EXPECT_TRUE(fetched.isEmpty());
}

TEST_F(DocumentRealtimeTest, WhatIsIgnoredAndWhatIsFetched)
{
    // Another workspace's unlisted document, even when its access changed: only the shared lists reread.
    server.insert(QStringLiteral("d9"), realtimeDocument("d9", "Theirs", "team-b", 2));
    deliver(change("d9", "access_changed", "bo", "team-b"));
    deliver(change("d9", "updated", "bo", "team-b"));
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_EQ(sharedRefreshes, 1);
    EXPECT_EQ(realtimeIds(list().state().allDocuments), (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));

    // The user's own change no newer than the cached copy.
    Json own = change("d1", "updated", "me");
    own["updated_at"] = formatWireTime(realtimeAt(1)).toStdString();
    deliver(own);
    EXPECT_TRUE(fetched.isEmpty());

    // Someone else's change without a summary is read in full.
    server.insert(QStringLiteral("d1"), realtimeDocument("d1", "Plan v2", "team-a", 2));
    deliver(change("d1", "updated"));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("d1")});
    EXPECT_EQ(list().state().allDocuments[0].title, QStringLiteral("Plan v2"));

    // A document now in another workspace leaves the list.
    server.insert(QStringLiteral("d2"), realtimeDocument("d2", "Notes", "team-b", 3));
    deliver(change("d2", "updated"));
    EXPECT_EQ(realtimeIds(list().state().allDocuments), QStringList{QStringLiteral("d1")});

    // One the server no longer has is removed.
    deliver(change("d1", "updated", "bo"));
    server.remove(QStringLiteral("d1"));
    deliver(change("d1", "restored", "bo"));
    EXPECT_TRUE(list().state().allDocuments.isEmpty());
}

TEST_F(DocumentRealtimeTest, ARowSummaryIsAppliedUnlessOpenOrNotNewer)
{
    Json summarized = change("d2", "updated");
    summarized["doc"] = Json{{"updated_at", formatWireTime(realtimeAt(3)).toStdString()}, {"title", "Notes v2"}};
    deliver(summarized);
    EXPECT_TRUE(fetched.isEmpty()) << "the summary stands in for a read";
    EXPECT_EQ(list().state().allDocuments[1].title, QStringLiteral("Notes v2"));

    Json stale = change("d2", "updated");
    stale["doc"] = Json{{"updated_at", formatWireTime(realtimeAt(3)).toStdString()}, {"title", "Older"}};
    deliver(stale);
    EXPECT_EQ(list().state().allDocuments[1].title, QStringLiteral("Notes v2"));

    // Open with unsaved edits: read in full although a summary came; the list takes it, the pane keeps its own.
    Document mine = realtimeDocument("d1", "Plan (mine)");
    open().open(mine);
    open().markChanged(QStringLiteral("d1"), true);
    server.insert(QStringLiteral("d1"), realtimeDocument("d1", "Plan (theirs)", "team-a", 4));
    Json onOpen = change("d1", "updated");
    onOpen["doc"] = Json{{"updated_at", formatWireTime(realtimeAt(4)).toStdString()}, {"title", "Summary"}};
    deliver(onOpen);
    EXPECT_EQ(fetched, QStringList{QStringLiteral("d1")});
    EXPECT_EQ(list().state().allDocuments[0].title, QStringLiteral("Plan (theirs)"));
    EXPECT_EQ(open().find(QStringLiteral("d1"))->document.title, QStringLiteral("Plan (mine)"));

    // Saved edits: the pane takes the server's copy.
    open().markChanged(QStringLiteral("d1"), false);
    server.insert(QStringLiteral("d1"), realtimeDocument("d1", "Plan (again)", "team-a", 5));
    deliver(change("d1", "updated"));
    EXPECT_EQ(open().find(QStringLiteral("d1"))->document.title, QStringLiteral("Plan (again)"));
}

TEST_F(DocumentRealtimeTest, ABurstChangesTheListOnceAndADeletionInItWins)
{
    const quint64 before = list().listChanges();
    for (const char* id : {"d1", "d2", "d1"}) {
        Json summarized = change(id, "updated");
        summarized["doc"] = Json{{"updated_at", formatWireTime(realtimeAt(id[1] == '1' ? 3 : 4)).toStdString()},
                                 {"title", std::string(id) + " later"}};
        events.route(QStringLiteral("documents.changed"), summarized);
    }
    events.route(QStringLiteral("documents.changed"), change("d2", "deleted"));
    test::drainEvents();
    EXPECT_EQ(list().listChanges(), before + 2) << "the removal, then one change for the rest";
    EXPECT_EQ(realtimeIds(list().state().allDocuments), QStringList{QStringLiteral("d1")});
    EXPECT_EQ(list().state().allDocuments[0].title, QStringLiteral("d1 later"));
    EXPECT_TRUE(fetched.isEmpty());
}

TEST_F(DocumentRealtimeTest, EveryReconnectRefetchesTheListAndSignOutStopsFollowing)
{
    const int before = documents.lists;
    ASSERT_TRUE(reconnect) << "a reconnect hook, and no catch-up on the first connection";
    EXPECT_EQ(documents.lists, before);
    documents.listed.append(realtimeDocument("d3", "New"));
    reconnect();
    test::drainEvents();
    EXPECT_EQ(documents.lists, before + 1);
    EXPECT_EQ(sharedRefreshes, 1);
    EXPECT_EQ(realtimeIds(list().state().allDocuments).size(), 3);

    state.invalidate(documentRealtimeNotifierProvider);
    EXPECT_EQ(unfollowed, 1);
    EXPECT_EQ(events.followedUserId(), std::nullopt);
    deliver(change("d1", "deleted"));
    EXPECT_EQ(realtimeIds(list().state().allDocuments).size(), 3) << "nothing is applied after the stop";
    state.read(documentRealtimeNotifierProvider);
    EXPECT_EQ(followed, (QStringList{QStringLiteral("me"), QStringLiteral("me")}));
}

} // namespace
} // namespace tolvik

#include "services/session/account_session.h"
#include "support/test_session.h"

namespace tolvik {
namespace {

TEST(DocumentRealtimeAccountTest, EachSignInFollowsItsOwnUserOnceAndSignOutStops)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestWindow window{process};

    AccountSession& adaSession = window.signIn(ada);
    window.state().read(documentRealtimeNotifierProvider);
    window.state().read(documentRealtimeNotifierProvider);
    DocumentEventsService& adaEvents = DocumentEventsService::of(adaSession);
    EXPECT_EQ(adaEvents.followedUserId(), ada.account().userId);
    EXPECT_TRUE(window.state().read(documentRealtimeNotifierProvider).isFollowing());
    bool adaStopped = false;
    QObject::connect(&adaEvents, &QObject::destroyed, [&adaStopped] { adaStopped = true; });
    window.signOut();
    test::drainEvents();
    EXPECT_TRUE(adaStopped) << "the signed-out account's following ends with it";

    AccountSession& boSession = window.signIn(bo);
    window.state().read(documentRealtimeNotifierProvider);
    EXPECT_EQ(DocumentEventsService::of(boSession).followedUserId(), bo.account().userId);
    window.signOut();
    test::drainEvents();
}

} // namespace
} // namespace tolvik
