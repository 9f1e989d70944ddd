#include "services/library/library_tree_service.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/http_test_server.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QString libraryTestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The service against the stand-in, as a member of one workspace.
class LibraryTreeServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mia = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        ben = backend.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        otto = backend.createAccount(QStringLiteral("otto@example.com"), QStringLiteral("Otto"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        backend->addTeamMember(team, ben.userId, QStringLiteral("member"));
        backend->addTeamMember(team, otto.userId, QStringLiteral("member"));
        token = mia.accessToken;
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QString storePage(const char* title, Json extra = Json::object())
    {
        const QString id = libraryTestId();
        Json row{{"id", id.toStdString()},
                 {"title", title},
                 {"team_id", team.toStdString()},
                 {"created_by", mia.userId.toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        backend->store().transaction([&] {
            devbackend::documentRoutesWrite(backend->store(), row);
            devbackend::documentRoutesIndex(backend->store(), team, id);
        });
        return id;
    }

    QStringList idsOf(const LibraryPage& page)
    {
        QStringList ids;
        for (const LibraryNodeRef& node : page.items)
            ids << node.id();
        return ids;
    }

    Json storedRow(const QString& id) { return *devbackend::documentRoutesRead(backend->store(), id); }

    test::DevBackendFixture backend;
    test::DevBackendAccount mia;
    test::DevBackendAccount ben;
    test::DevBackendAccount otto;
    QString team;
    QString token;
    LibraryTreeService service{BackendJsonClient([this]() -> std::optional<QString> { return token; }),
                               Clock::instance()};
};

TEST_F(LibraryTreeServiceTest, TreeListsLevelsByLensParentAndCursor)
{
    test::waitForTask(service.scaffold(team));
    test::waitForTask(service.scaffold(team)); // made once
    const LibraryPage root = test::waitForTask(service.tree(LibraryLens::wiki, 100, team, {}));
    QStringList titles;
    for (const LibraryNodeRef& node : root.items)
        titles << node.title();
    // The collections (newest first), then the sections.
    EXPECT_EQ(titles, (QStringList{"Processes", "Projects", "Company", "Pinned", "Drafts", "To file", "Rooms",
                                   "Meetings", "Recordings"}));
    const auto* meetings = root.items.last().as<LibrarySectionNode>();
    ASSERT_NE(meetings, nullptr);
    EXPECT_FALSE(meetings->hasChildren);
    EXPECT_EQ(root.labels, std::nullopt);

    const QString folder = root.items.first().id();
    QStringList children;
    for (int i = 0; i < 5; ++i)
        children << storePage("Child", Json{{"parent_id", folder.toStdString()}, {"label", i % 2 ? "Ops" : "ops"}});
    LibraryTreeService::TreeQuery query;
    query.parentId = folder;
    const LibraryPage first = test::waitForTask(service.tree(LibraryLens::wiki, 3, team, query));
    EXPECT_EQ(first.items.size(), 3);
    ASSERT_TRUE(first.nextCursor);
    query.cursor = first.nextCursor;
    const LibraryPage second = test::waitForTask(service.tree(LibraryLens::wiki, 3, team, query));
    EXPECT_EQ(idsOf(first) + idsOf(second), QStringList(children.crbegin(), children.crend()));
    EXPECT_EQ(second.nextCursor, std::nullopt);

    // The folder now says it has children.
    const LibraryPage again = test::waitForTask(service.tree(LibraryLens::wiki, 100, team, {}));
    EXPECT_TRUE(again.items.first().hasChildren());

    // One spelling per label, the newest page's first.
    EXPECT_EQ(test::waitForTask(service.labels(team)), QStringList{"ops"});
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/library/tree"), "GET");
    const QUrlQuery labelsQuery(asked.last().query);
    EXPECT_EQ(labelsQuery.queryItemValue("labels"), "true");
    EXPECT_EQ(labelsQuery.queryItemValue("limit"), "1");
    EXPECT_FALSE(QUrlQuery(asked.first().query).hasQueryItem("labels"));
    EXPECT_FALSE(QUrlQuery(asked.first().query).hasQueryItem("parent_id"));

    LibraryTreeService::TreeQuery meetingsQuery;
    meetingsQuery.parentId = QStringLiteral("section:meetings");
    meetingsQuery.meetingSource = QStringLiteral("all");
    (void)test::waitForTask(service.tree(LibraryLens::wiki, 100, team, meetingsQuery));
    const QUrlQuery meetingsAsked(backend->requestsTo(QStringLiteral("/api/v1/library/tree"), "GET").last().query);
    EXPECT_FALSE(meetingsAsked.hasQueryItem("meeting_source"));
    EXPECT_EQ(meetingsAsked.queryItemValue("parent_id", QUrl::FullyDecoded), "section:meetings");
}

TEST_F(LibraryTreeServiceTest, MoveSendsSlicesOfFiftyAndReportsRefusals)
{
    const QString folder = storePage("Folder", Json{{"kind", "collection"}});
    QStringList ids;
    for (int i = 0; i < 118; ++i)
        ids << storePage("Page");
    ids << QStringLiteral("no-such-page") << folder; // unknown, and a page into itself
    const DocMoveOutcome outcome = test::waitForTask(service.move(false, ids, folder));

    QList<qsizetype> sizes;
    for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/documents/move"), "POST"))
        sizes << qsizetype(Json::parse(request.body.toStdString())["document_ids"].size());
    EXPECT_EQ(sizes, (QList<qsizetype>{50, 50, 20}));
    ASSERT_EQ(outcome.refused.size(), 2);
    EXPECT_EQ(outcome.refused[0].first, QStringLiteral("no-such-page"));
    EXPECT_EQ(outcome.refused[1], qMakePair(folder, QStringLiteral("A page can't go inside itself")));
    EXPECT_TRUE(outcome.failed.isEmpty());
    EXPECT_EQ(storedRow(ids.first())["parent_id"], folder.toStdString());

    // The other members hear that the library and its pages changed.
    QStringList kinds;
    for (const auto& entry : backend->store().inboxAfter(ben.userId, 0, 0, 1000))
        kinds << QString::fromStdString(entry.second.value("type", std::string()));
    EXPECT_TRUE(kinds.contains(QStringLiteral("library.changed")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("documents.changed")));
}

// The session can end while a request is out: a read's answer still reaches its caller, and a long
// move sends none of its later slices through the service that is gone, reporting them failed.
TEST_F(LibraryTreeServiceTest, AnswersAfterTheServiceWentReachTheirCallerAndAMoveStops)
{
    const QString folder = storePage("Folder", Json{{"kind", "collection"}});
    const QString plan = storePage("Launch plan", Json{{"status", "published"}});
    QStringList ids;
    for (int i = 0; i < 70; ++i)
        ids << storePage("Page");
    const auto gone = [this] {
        return std::make_unique<LibraryTreeService>(
            BackendJsonClient([this]() -> std::optional<QString> { return token; }), Clock::instance());
    };

    auto archiving = gone();
    QCoro::Task<Document> archive = archiving->archive(plan);
    archiving.reset();
    const Document archived = test::waitForTask(std::move(archive));
    EXPECT_EQ(archived.id, plan);
    EXPECT_EQ(archived.status, DocumentStatus::archived);

    auto moving = gone();
    QCoro::Task<DocMoveOutcome> move = moving->move(false, ids, folder);
    moving.reset();
    const DocMoveOutcome outcome = test::waitForTask(std::move(move));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/documents/move"), "POST").size(), 1);
    EXPECT_EQ(outcome.failed, ids.mid(LibraryTreeService::kMoveSlice));
    EXPECT_EQ(storedRow(ids.first())["parent_id"], folder.toStdString()) << "the slice that went out moved";
    EXPECT_TRUE(storedRow(ids.last())["parent_id"].is_null());
}

TEST_F(LibraryTreeServiceTest, APrivatePageUnderAWorkspacePageNeedsConfirmation)
{
    const QString shared = storePage("Shared");
    const QString secret = storePage("Secret", Json{{"visibility", "private"}});
    const QString other = storePage("Other secret", Json{{"visibility", "private"}});

    try {
        test::waitForTask(service.move(false, {secret}, shared));
        FAIL() << "a single move that widens readers must ask";
    } catch (const DisclosureRequired& refusal) {
        EXPECT_EQ(refusal.readersGained(), 2);
        EXPECT_FALSE(refusal.message().isEmpty());
    }
    // Inside a batch the page is only held back.
    const DocMoveOutcome held = test::waitForTask(service.move(false, {secret, other}, shared));
    EXPECT_EQ(held.needsConfirmation, (QStringList{secret, other}));
    EXPECT_THROW(test::waitForTask(service.place(false, secret, shared)), DisclosureRequired);

    test::waitForTask(service.place(true, secret, shared));
    EXPECT_EQ(storedRow(secret)["visibility"], "team");
    test::waitForTask(service.unplace(secret, shared));
    EXPECT_TRUE(storedRow(secret)["parent_id"].is_null());

    // A bad id never reaches the server.
    try {
        test::waitForTask(service.unplace(QStringLiteral(".."), shared));
        FAIL() << "an id of '..' must be refused";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(error.code(), QStringLiteral("not_found"));
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/documents/../parents/") + shared).isEmpty());
}

TEST_F(LibraryTreeServiceTest, ArchiveKindSimilarMergeAndOrganise)
{
    const QString plan = storePage("Launch plan", Json{{"status", "published"}});
    const QString copy = storePage("Launch plan draft", Json{{"content", "more"}});
    storePage("Unrelated");

    const Document archived = test::waitForTask(service.archive(plan));
    EXPECT_EQ(archived.id, plan);
    EXPECT_EQ(archived.status, DocumentStatus::archived);
    const LibraryPage archive = test::waitForTask(service.tree(LibraryLens::archive, 100, team, {}));
    EXPECT_EQ(idsOf(archive), QStringList{plan});
    EXPECT_EQ(test::waitForTask(service.unarchive(plan)).status, DocumentStatus::published);

    const Document labelled = test::waitForTask(service.setKind(plan, DocumentClassification::labelOnly(QStringLiteral("Go"))));
    EXPECT_EQ(labelled.label, QStringLiteral("Go"));

    const QList<SimilarDocument> similar = test::waitForTask(service.findSimilar(copy));
    ASSERT_EQ(similar.size(), 1);
    EXPECT_EQ(similar[0].documentId, plan);
    EXPECT_TRUE(similar[0].likely);
    test::waitForTask(service.keepBoth(copy, plan));
    EXPECT_EQ(test::waitForTask(service.findSimilar(copy))[0].settled, QStringLiteral("keep_both"));

    test::waitForTask(service.merge(copy, plan, false));
    EXPECT_FALSE(storedRow(copy)["deleted_at"].is_null());
    EXPECT_EQ(storedRow(plan)["content"], "\n\nmore");
    test::waitForTask(service.undoMerge(copy));
    EXPECT_FALSE(storedRow(copy).contains("deleted_at"));

    const OrganiseStart start = test::waitForTask(service.organise(team));
    EXPECT_TRUE(start.started);
    EXPECT_TRUE(start.roomId);
    token = ben.accessToken; // not an admin
    EXPECT_THROW(test::waitForTask(service.organise(team)), BackendApiException);
}

// Answers the stand-in cannot be made to give on cue: scripted per request.
class LibraryTreeServiceFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString base = server.url(QString()).toString();
        AppConstants::setBackendUrl(base);
        HttpTransport::setTrustedHosts({base});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // Each request gets the next reply; the list's last one repeats. A silent reply is the
    // connection closed without an answer.
    void script(QList<test::HttpTestServer::Reply> replies)
    {
        server.setHandler([this, replies, count = std::make_shared<int>(0)](const test::HttpTestServer::Request&) {
            const int at = std::min<int>((*count)++, int(replies.size()) - 1);
            if (replies[at].behaviour == test::HttpTestServer::Behaviour::NeverAnswer)
                QTimer::singleShot(0, &server, [this] { server.closeAllConnections(); });
            return replies[at];
        });
    }

    static test::HttpTestServer::Reply refusal(int status, const char* code, const char* message, Json details)
    {
        const Json body{{"error", {{"code", code}, {"message", message}, {"details", std::move(details)}}}};
        return test::HttpTestServer::Reply::json(status, QByteArray::fromStdString(body.dump()));
    }
    static test::HttpTestServer::Reply data(const Json& value)
    {
        return test::HttpTestServer::Reply::json(200, QByteArray::fromStdString(Json{{"data", value}}.dump()));
    }

    static QStringList ids(int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("d%1").arg(i);
        return out;
    }

    test::HttpTestServer server;
    LibraryTreeService service{BackendJsonClient([] { return std::optional<QString>(QStringLiteral("t")); }),
                               Clock::instance()};
};

TEST_F(LibraryTreeServiceFaultsTest, SliceFailuresLandInTheOutcome)
{
    script({refusal(403, "forbidden", "Not yours", Json::object())});
    const DocMoveOutcome refused = test::waitForTask(service.move(false, ids(2), QStringLiteral("p")));
    EXPECT_EQ(refused.refused, (QList<QPair<QString, QString>>{{"d0", "Not yours"}, {"d1", "Not yours"}}));
    EXPECT_TRUE(refused.failed.isEmpty());

    script({test::HttpTestServer::Reply::neverAnswer()});
    const DocMoveOutcome lost = test::waitForTask(service.move(false, ids(2), std::nullopt));
    EXPECT_EQ(lost.failed, ids(2));
    EXPECT_TRUE(lost.refused.isEmpty());

    script({refusal(500, "boom", "Broken", Json::object())});
    EXPECT_EQ(test::waitForTask(service.move(false, ids(2), std::nullopt)).failed, ids(2));

    script({data({{"refused", {{{"document_id", 7}, {"code", "confirm_disclosure_required"}},
                               {{"document_id", "d1"}}, "junk"}}})});
    const DocMoveOutcome mixed = test::waitForTask(service.move(false, ids(2), std::nullopt));
    EXPECT_EQ(mixed.needsConfirmation, QStringList{"7"});
    EXPECT_EQ(mixed.refused, (QList<QPair<QString, QString>>{{"d1", ""}}));
}

TEST_F(LibraryTreeServiceFaultsTest, AOneIdLastSliceOfALongMoveIsLostNotThrown)
{
    script({data({{"refused", Json::array()}}), test::HttpTestServer::Reply::neverAnswer()});
    const DocMoveOutcome outcome = test::waitForTask(service.move(false, ids(51), std::nullopt));
    EXPECT_EQ(outcome.failed, QStringList{"d50"});
    EXPECT_TRUE(outcome.refused.isEmpty());
    EXPECT_TRUE(outcome.needsConfirmation.isEmpty());
    // The transport may repeat the lost request on a fresh connection; it is still the last slice.
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_EQ(Json::parse(server.requests().first().body.toStdString())["document_ids"].size(), 50u);
    EXPECT_EQ(Json::parse(server.requests().last().body.toStdString())["document_ids"], Json::array({"d50"}));
}

TEST_F(LibraryTreeServiceFaultsTest, ASingleMoveConvertsOnlyTheDisclosureRefusal)
{
    script({refusal(409, "confirm_disclosure_required", "", Json{{"readers_gained", 3}})});
    try {
        test::waitForTask(service.move(false, ids(1), QStringLiteral("p")));
        FAIL() << "expected DisclosureRequired";
    } catch (const DisclosureRequired& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("This would let more people read it."));
        EXPECT_EQ(refusal.readersGained(), 3);
    }

    script({refusal(409, "conflict", "Busy", Json{{"readers_gained", 3}})});
    try {
        test::waitForTask(service.move(false, ids(1), QStringLiteral("p")));
        FAIL() << "expected the backend error";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("conflict"));
    }

    script({test::HttpTestServer::Reply::neverAnswer()});
    EXPECT_THROW(test::waitForTask(service.move(false, ids(1), QStringLiteral("p"))), BackendApiException);

    script({refusal(409, "confirm_disclosure_required", "", Json{{"readers_gained", 2.7}})});
    try {
        test::waitForTask(service.merge(QStringLiteral("a"), QStringLiteral("b"), false));
        FAIL() << "expected DisclosureRequired";
    } catch (const DisclosureRequired& refusal) {
        EXPECT_EQ(refusal.readersGained(), 2);
    }
    script({refusal(403, "confirm_disclosure_required", "No", Json::object())});
    EXPECT_THROW(test::waitForTask(service.place(false, QStringLiteral("a"), QStringLiteral("b"))), BackendApiException);
    EXPECT_THROW(test::waitForTask(service.keepBoth(QStringLiteral("a"), QStringLiteral("b"))), BackendApiException);
}

TEST_F(LibraryTreeServiceFaultsTest, AnswerShapes)
{
    script({data({{"id", "p1"}, {"title", "Itself"}})});
    EXPECT_EQ(test::waitForTask(service.archive(QStringLiteral("p1"))).title, QStringLiteral("Itself"));

    script({data({{"similar", {{{"document_id", 5}, {"title", nullptr}}, 3}}})});
    const QList<SimilarDocument> similar = test::waitForTask(service.findSimilar(QStringLiteral("p1")));
    ASSERT_EQ(similar.size(), 1);
    EXPECT_EQ(similar[0].documentId, QStringLiteral("5"));
    script({data({{"similar", "none"}})});
    EXPECT_TRUE(test::waitForTask(service.findSimilar(QStringLiteral("p1"))).isEmpty());

    script({data(Json::array())});
    EXPECT_THROW(test::waitForTask(service.tree(LibraryLens::wiki, 10, std::nullopt, {})), JsonFormatError);
    EXPECT_THROW(test::waitForTask(service.setKind(QStringLiteral("p1"), DocumentClassification::labelOnly({}))),
                 JsonFormatError);

    script({data({{"items", {3, {{"node", "section"}, {"id", "section:x"}}}}})});
    EXPECT_EQ(test::waitForTask(service.tree(LibraryLens::wiki, 10, std::nullopt, {})).items.size(), 1);
    EXPECT_TRUE(test::waitForTask(service.labels(std::nullopt)).isEmpty());

    script({data({{"started", nullptr}, {"room_id", ""}})});
    const OrganiseStart start = test::waitForTask(service.organise(std::nullopt));
    EXPECT_FALSE(start.started);
    EXPECT_EQ(start.roomId, std::nullopt);
    EXPECT_TRUE(Json::parse(server.requests().last().body.toStdString())["team_id"].is_null());
}

} // namespace
} // namespace tolvik
