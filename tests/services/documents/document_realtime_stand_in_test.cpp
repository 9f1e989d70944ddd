#include "services/documents/document_events_service.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "services/backend/backend_json_client.h"
#include "services/documents/document_comments_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/presence/active_presence_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada owns "d1" in Acme, Bo is a member; the changes travel over the stand-in's gateway.
class DocumentRealtimeStandInTest : public ::testing::Test
{
protected:
    DocumentRealtimeStandInTest()
    {
        const QString team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(team, bo.account().userId, QStringLiteral("member"));
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, Json{{"id", "d1"},
                                                   {"title", "Plan"},
                                                   {"content", "Body"},
                                                   {"team_id", team.toStdString()},
                                                   {"user_id", ada.account().userId.toStdString()},
                                                   {"created_by", ada.account().userId.toStdString()},
                                                   {"updated_at", "2024-05-01T10:00:00Z"}});
        devbackend::documentRoutesIndex(store, team, QStringLiteral("d1"));
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
};

TEST_F(DocumentRealtimeStandInTest, AnEditReachesTheOwnersInboxAsATypedChange)
{
    DocumentEventsService& events = DocumentEventsService::of(ada.session());
    QList<DocumentChangedEvent> changes;
    QObject::connect(&events, &DocumentEventsService::documentChanged, [&](const DocumentChangedEvent& e) { changes << e; });
    events.start(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return ada.session().gateway().isConnected(); }, 5000));

    BackendJsonClient client(bo.session().credentials().currentToken);
    test::waitForTask(client.patch(QStringLiteral("/documents/d1"), Json{{"title", "Plan v2"}}));
    ASSERT_TRUE(test::pumpUntil([&] { return !changes.isEmpty(); }, 5000));
    const DocumentChangedEvent& change = changes.last();
    EXPECT_EQ(change.documentId, QStringLiteral("d1"));
    EXPECT_EQ(change.action, QStringLiteral("updated"));
    EXPECT_EQ(change.actorId, bo.account().userId);
    ASSERT_TRUE(change.doc);
    EXPECT_EQ(change.doc->columns.value("title", std::string()), "Plan v2");
    EXPECT_TRUE(change.updatedAt.has_value());

    // Trashing changes the library's shape: the library hears of it too.
    QList<LibraryChangedEvent> library;
    QObject::connect(&events, &DocumentEventsService::libraryChanged, [&](const LibraryChangedEvent& e) { library << e; });
    test::waitForTask(client.post(QStringLiteral("/documents/d1/trash")));
    ASSERT_TRUE(test::pumpUntil([&] { return !library.isEmpty(); }, 5000));
    EXPECT_EQ(changes.last().action, QStringLiteral("trashed"));
    EXPECT_EQ(library.last().workspaceId, changes.last().teamId);
}

TEST_F(DocumentRealtimeStandInTest, CommentChangesAndViewersArePublishedOnTheDocumentsTopics)
{
    QStringList commentEvents;
    ChatGateway::Remover stopComments = ada.session().gateway().listenTopic(
        QStringLiteral("doc:d1:comments"),
        [&](const QString& type, const QString&, const Json&) { commentEvents << type; });
    ASSERT_TRUE(test::pumpUntil([&] { return ada.session().gateway().isConnected(); }, 5000));
    test::pumpUntil([] { return false; }, 200); // the subscription lands
    test::waitForTask(DocumentCommentsService::of(bo.session())
                          .create(QStringLiteral("d1"), Json{{"from", 1}}, QStringLiteral("Body"), QStringLiteral("Why?"),
                                  Json::array(), Json::array(), QStringLiteral("m-1")));
    ASSERT_TRUE(test::pumpUntil([&] { return !commentEvents.isEmpty(); }, 5000));
    EXPECT_EQ(commentEvents.first(), QStringLiteral("doc.comment_thread"));
    stopComments();

    // Both look at d1: each is told of the other, never of themselves; leaving is told too.
    test::waitForTask(ada.session().activePresence().init(QStringLiteral("ada-device"), ada.account().userId));
    test::waitForTask(bo.session().activePresence().init(QStringLiteral("bo-device"), bo.account().userId));
    QList<QList<DocumentViewer>> seenByAda;
    std::function<void()> adaLeaves = joinDocumentViewers(ada.session().gateway(), ada.session().activePresence(),
                                                          QStringLiteral("d1"), ada.account().userId,
                                                          [&](const QList<DocumentViewer>& v) { seenByAda << v; });
    std::function<void()> boLeaves = joinDocumentViewers(bo.session().gateway(), bo.session().activePresence(),
                                                         QStringLiteral("d1"), bo.account().userId, {});
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const QList<DocumentViewer>& viewers : seenByAda)
            if (viewers.size() == 1 && viewers[0].userId == bo.account().userId)
                return true;
        return false;
    }, 5000));
    for (const QList<DocumentViewer>& viewers : seenByAda)
        for (const DocumentViewer& viewer : viewers)
            EXPECT_NE(viewer.userId, ada.account().userId);
    boLeaves();
    boLeaves();
    ASSERT_TRUE(test::pumpUntil([&] { return seenByAda.last().isEmpty(); }, 5000)) << "Bo left";
    adaLeaves();
}

} // namespace
} // namespace tolvik
