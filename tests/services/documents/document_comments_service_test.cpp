#include "services/documents/document_comments_service.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/documents/document_events_service.h"
#include "services/documents/document_open.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <memory>

namespace tolvik {
namespace {

Json pageOf(int from, int count, const char* next)
{
    Json threads = Json::array();
    for (int i = from; i < from + count; ++i)
        threads.push_back(Json{{"id", "c" + std::to_string(i)}, {"anchor", Json::object()}});
    return Json{{"data", std::move(threads)}, {"next_cursor", next}};
}

// Answers the scripted pages in turn and records the cursors asked for.
struct ScriptedPages
{
    QList<Json> pages;
    QList<std::optional<QString>> cursors;

    DocumentCommentsService::PageFetch fetch()
    {
        return [this](std::optional<QString> cursor) -> QCoro::Task<Json> {
            cursors.append(cursor);
            Json page = pages.isEmpty() ? Json::object() : pages.takeFirst();
            co_return page;
        };
    }
};

TEST(DocumentCommentPagingTest, PagesFollowTheCursorUntilItEndsOrRepeats)
{
    ScriptedPages two;
    two.pages = {pageOf(0, 200, "p2"), pageOf(200, 3, ""), pageOf(203, 5, "p3")};
    const QList<DocCommentThread> all = test::waitForTask(DocumentCommentsService::collectCommentPages(two.fetch()));
    ASSERT_EQ(all.size(), 203);
    EXPECT_EQ(all.first().id, QStringLiteral("c0"));
    EXPECT_EQ(all.last().id, QStringLiteral("c202"));
    EXPECT_EQ(two.cursors, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("p2")})) << "no third request";

    // A server that answers the same cursor again: the threads read so far stay, the paging ends.
    ScriptedPages repeating;
    repeating.pages = {pageOf(0, 2, "p2"), pageOf(2, 2, "p3"), pageOf(4, 2, "p3"), pageOf(6, 2, "p4")};
    EXPECT_EQ(test::waitForTask(DocumentCommentsService::collectCommentPages(repeating.fetch())).size(), 6);
    EXPECT_EQ(repeating.cursors.size(), 3);

    // A server that never repeats and never ends is cut off after 50 pages.
    int asked = 0;
    DocumentCommentsService::PageFetch endless = [&asked](std::optional<QString>) -> QCoro::Task<Json> {
        ++asked;
        Json page = pageOf(asked, 1, ("p" + std::to_string(asked)).c_str());
        co_return page;
    };
    EXPECT_EQ(test::waitForTask(DocumentCommentsService::collectCommentPages(endless)).size(), kDocCommentMaxPages);
    EXPECT_EQ(asked, kDocCommentMaxPages);
}

// Ada and Bo share the team of document "d1"; Cy is outside it.
class DocumentCommentsServiceTest : public ::testing::Test
{
protected:
    DocumentCommentsServiceTest()
    {
        const QString team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(team, bo.account().userId, QStringLiteral("member"));
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, Json{{"id", "d1"},
                                                   {"title", "Plan"},
                                                   {"team_id", team.toStdString()},
                                                   {"user_id", ada.account().userId.toStdString()},
                                                   {"created_by", ada.account().userId.toStdString()}});
        devbackend::documentRoutesIndex(store, team, QStringLiteral("d1"));
    }

    DocumentCommentsService& comments(test::TestSession& who) { return DocumentCommentsService::of(who.session()); }
    QCoro::Task<DocCommentThread> create(test::TestSession& who, const char* anchorText, const char* messageId)
    {
        return comments(who).create(QStringLiteral("d1"), Json{{"from", 3}, {"to", 9}}, QString::fromLatin1(anchorText),
                                    QStringLiteral("Is this right?"), Json::array(), Json::array(),
                                    QString::fromLatin1(messageId));
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestSession cy{process, process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"))};
};

TEST_F(DocumentCommentsServiceTest, ThreadsAreMadeOnceListedResolvedAndDeleted)
{
    const DocCommentThread made = test::waitForTask(create(ada, "launch date", "m-1"));
    EXPECT_EQ(made.documentId, QStringLiteral("d1"));
    EXPECT_EQ(made.anchor, (Json{{"from", 3}, {"to", 9}}));
    EXPECT_FALSE(made.chatRoomId.isEmpty()) << "each thread has a chat room of its own";
    const QList<devbackend::HttpRequest> posts =
        process.backend()->requestsTo(QStringLiteral("/api/v1/documents/d1/comments"), "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.last().header("Idempotency-Key"), QByteArrayLiteral("m-1"));
    const Json sent = *parseJson(QByteArrayView(posts.last().body));
    QStringList keys;
    for (const auto& [key, value] : sent.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"body", "anchor", "anchor_text", "message_id", "mentions", "entity_mentions"}));

    // A repeated send of the same composer answers the thread it made.
    EXPECT_EQ(test::waitForTask(create(ada, "launch date", "m-1")).id, made.id);
    test::waitForTask(create(bo, "", "m-2"));
    QList<DocCommentThread> listed = test::waitForTask(comments(bo).list(QStringLiteral("d1")));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, made.id);

    const DocCommentThread resolved = test::waitForTask(comments(bo).setResolved(QStringLiteral("d1"), made.id, true)).value();
    EXPECT_TRUE(resolved.isResolved());
    EXPECT_EQ(resolved.info.resolverName, QStringLiteral("Bo"));
    EXPECT_FALSE(test::waitForTask(comments(ada).setResolved(QStringLiteral("d1"), made.id, false))->isResolved());

    // Bo may not delete Ada's thread; Ada may.
    EXPECT_THROW(test::waitForTask(comments(bo).remove(QStringLiteral("d1"), made.id)), BackendApiException);
    test::waitForTask(comments(ada).remove(QStringLiteral("d1"), made.id));
    listed = test::waitForTask(comments(ada).list(QStringLiteral("d1")));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_NE(listed[0].id, made.id);

    // Outside the document's team nothing is shown or written.
    EXPECT_THROW(test::waitForTask(comments(cy).list(QStringLiteral("d1"))), BackendApiException);
    EXPECT_THROW(test::waitForTask(create(cy, "x", "m-3")), BackendApiException);
}

// The session can end (a sign-out) while a kept create or the queue's read is out: the caller
// still gets its waiting thread, made by the author named before the wait.
TEST_F(DocumentCommentsServiceTest, AKeptCreateOrQueueReadAnsweredAfterTheServiceWentKeepsItsAuthor)
{
    const QString author = ada.account().userId + QStringLiteral("-author");
    Completer<std::optional<BackendAnswer>> kept;
    Completer<QList<KeptWrite>> queue;
    auto makeService = [&] {
        auto made = std::make_unique<DocumentCommentsService>(BackendJsonClient(ada.session().credentials().currentToken));
        // A copy of its own, so the service's name goes with it.
        made->setKeptWrites([kept](KeptWrite) { return kept.task(); }, [queue] { return queue.task(); },
                            QString::fromUtf8(author.toUtf8()));
        return made;
    };

    auto service = makeService();
    QCoro::Task<DocCommentThread> creating = service->create(QStringLiteral("d1"), Json{{"from", 1}}, QStringLiteral("intro"),
                                                             QStringLiteral("Why?"), Json::array(), Json::array(),
                                                             QStringLiteral("m-9"));
    service.reset();
    kept.complete(std::nullopt); // no answer: the write waits in the queue
    const DocCommentThread waiting = test::waitForTask(std::move(creating));
    EXPECT_EQ(waiting.id, DocumentCommentsService::localCommentId(QStringLiteral("m-9")));
    EXPECT_EQ(waiting.createdBy, author);
    EXPECT_EQ(waiting.info.anchorText, QStringLiteral("intro"));

    service = makeService();
    QCoro::Task<QList<DocCommentThread>> reading = service->waitingThreads(QStringLiteral("d1"), Instant());
    service.reset();
    KeptWrite write;
    write.method = "POST";
    write.path = QStringLiteral("/documents/d1/comments");
    write.localId = DocumentCommentsService::localCommentId(QStringLiteral("m-9"));
    write.body = Json{{"anchor_text", "intro"}};
    queue.complete(QList<KeptWrite>{write});
    const QList<DocCommentThread> listed = test::waitForTask(std::move(reading));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].createdBy, author);
}

TEST_F(DocumentCommentsServiceTest, TheListAsksForPagesOf200)
{
    test::waitForTask(comments(ada).list(QStringLiteral("d1")));
    const QList<devbackend::HttpRequest> gets =
        process.backend()->requestsTo(QStringLiteral("/api/v1/documents/d1/comments"), "GET");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets.last().queryValue(QStringLiteral("limit")), QStringLiteral("200"));
    EXPECT_FALSE(gets.last().query.contains(QStringLiteral("cursor")));
}

TEST(DocumentEventsServiceTest, OneListenerPerUserAndTypedEvents)
{
    QStringList listened;
    int removed = 0;
    DocumentEventsService::InboxHandler handler;
    DocumentEventsService events([&](const QString& userId, DocumentEventsService::InboxHandler h) {
        listened << userId;
        handler = std::move(h);
        return DocumentEventsService::Remover([&removed] { ++removed; });
    });
    events.start(QStringLiteral("u1"));
    events.start(QStringLiteral("u1"));
    EXPECT_EQ(listened, QStringList{QStringLiteral("u1")});
    EXPECT_EQ(removed, 0);
    events.start(QStringLiteral("u2"));
    EXPECT_EQ(listened, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_EQ(removed, 1) << "the first user's listener goes";

    QList<DocumentChangedEvent> changes;
    QList<LibraryChangedEvent> library;
    QObject::connect(&events, &DocumentEventsService::documentChanged, [&](const DocumentChangedEvent& e) { changes << e; });
    QObject::connect(&events, &DocumentEventsService::libraryChanged, [&](const LibraryChangedEvent& e) { library << e; });
    handler(QStringLiteral("documents.changed"), QStringLiteral("documents"), Json{{"document_id", ""}, {"action", "updated"}});
    handler(QStringLiteral("documents.changed"), QStringLiteral("documents"), Json{{"document_id", "d1"}, {"action", "updated"}});
    handler(QStringLiteral("tasks.changed"), QStringLiteral("tasks"), Json{{"document_id", "d1"}, {"action", "updated"}});
    handler(QStringLiteral("library.changed"), QStringLiteral("library"), Json::object());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].documentId, QStringLiteral("d1"));
    ASSERT_EQ(library.size(), 1);
    EXPECT_EQ(library[0].workspaceId, std::nullopt) << "any workspace";
    events.stop();
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(events.followedUserId(), std::nullopt);
}

Document resolveOpenDocument(const char* id, const char* title)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    return document;
}

TEST(ResolveDocumentOpenTest, TheServersCopyThenTheCacheThenTheReason)
{
    using Reason = DocumentUnavailableReason;
    using Outcome = DocumentAccess::Outcome;
    struct Case
    {
        const char* name;
        int answer; // 0: none, 1: the server's copy, 2: fails
        std::optional<Document> cached;
        bool trust;
        std::optional<DocumentAccess> access; // none: never asked
        int secondAnswer;
        DocumentOpenOutcome outcome;
        int reads;
    };
    const Document server = resolveOpenDocument("d1", "Server");
    const Document cache = resolveOpenDocument("d1", "Cached");
    const DocumentAccess readable{Outcome::ok, true};
    const DocumentAccess unreadable{Outcome::ok, false};
    const DocumentAccess missing{Outcome::missing, false};
    const DocumentAccess signedOut{Outcome::unauthenticated, false};
    const DocumentAccess unknown{Outcome::unknown, false};
    const Case cases[] = {
        {"the server wins over a cache", 1, cache, true, std::nullopt, 0, DocumentOpenOutcome::shown(server), 1},
        {"offline with another owner's cache", 2, cache, false, std::nullopt, 0, DocumentOpenOutcome::shown(cache), 1},
        {"offline without a cache", 2, std::nullopt, false, std::nullopt, 0, DocumentOpenOutcome::unavailable(Reason::unreachable), 1},
        {"no answer, own copy cached: no access check", 0, cache, true, std::nullopt, 0, DocumentOpenOutcome::shown(cache), 1},
        {"readable: a second read", 0, std::nullopt, false, readable, 1, DocumentOpenOutcome::shown(server), 2},
        {"readable, second read empty", 0, cache, false, readable, 0, DocumentOpenOutcome::shown(cache), 2},
        {"readable, second read fails", 0, std::nullopt, false, readable, 2, DocumentOpenOutcome::unavailable(Reason::unreachable), 2},
        {"not readable hides a cache", 0, cache, false, unreadable, 0, DocumentOpenOutcome::unavailable(Reason::noAccess), 1},
        {"missing", 0, std::nullopt, false, missing, 0, DocumentOpenOutcome::unavailable(Reason::missing), 1},
        {"missing with a cache", 0, cache, false, missing, 0, DocumentOpenOutcome::shown(cache), 1},
        {"signed out", 0, std::nullopt, false, signedOut, 0, DocumentOpenOutcome::unavailable(Reason::signedOut), 1},
        {"unknown", 0, std::nullopt, false, unknown, 0, DocumentOpenOutcome::unavailable(Reason::unreachable), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        bool accessAsked = false;
        QList<qint64> waits;
        DocumentOpenInputs inputs;
        inputs.cached = c.cached;
        inputs.trustCached = c.trust;
        inputs.fetch = [&reads, &c, &server]() -> QCoro::Task<std::optional<Document>> {
            const int answer = ++reads == 1 ? c.answer : c.secondAnswer;
            if (answer == 2)
                throw BackendApiException::notAuthenticated();
            co_return answer == 1 ? std::optional<Document>(server) : std::nullopt;
        };
        inputs.checkAccess = [&accessAsked, &c]() -> QCoro::Task<DocumentAccess> {
            accessAsked = true;
            co_return c.access.value_or(DocumentAccess{});
        };
        inputs.wait = [&waits](qint64 ms) -> QCoro::Task<void> {
            waits << ms;
            co_return;
        };
        EXPECT_EQ(test::waitForTask(resolveDocumentOpen(inputs)), c.outcome);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(accessAsked, c.access.has_value());
        EXPECT_EQ(waits, reads == 2 ? QList<qint64>{kDocumentOpenRereadMs} : QList<qint64>{});
    }
}

} // namespace
} // namespace tolvik
