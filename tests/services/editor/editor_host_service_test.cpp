#include "services/editor/editor_host_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/backend_json_client.h"
#include "store.h"
#include "support/fixtures/search_stand_in.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik {

class EditorHostServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        team = standIn->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), standIn.user.userId);
        standIn->store().setMeta(QStringLiteral("document:doc-1"),
                                 QString::fromStdString(Json{{"id", "doc-1"}, {"team_id", team.toStdString()}}.dump()));
    }

    QList<devbackend::HttpRequest> uploads(const QString& path) { return standIn->requestsTo(path, "POST"); }

    static QByteArray png(qsizetype size) { return QByteArray(size, 'x'); }

    test::SearchStandIn standIn;
    QString team;
    EditorHostService service{standIn.tokens()};
};

namespace {

const QString kDocumentImages = QStringLiteral("/api/v1/documents/doc-1/images");

QString editorUploadFailure(QCoro::Task<QString> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const EditorUploadError& error) {
        return error.message();
    } catch (const DioException& error) {
        return QStringLiteral("status %1").arg(error.response() ? error.response()->status : 0);
    }
    return QStringLiteral("no failure");
}

TEST(EditorImageRejection, TypesSizesAndTheirOrder)
{
    struct Case
    {
        const char* mime;
        qint64 bytes;
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {"image/png", 1, std::nullopt},
        {"IMAGE/PNG", 1, std::nullopt},
        {"image/jpeg", 2048, std::nullopt},
        {"image/avif", 5, std::nullopt},
        {"image/svg+xml", 10, QStringLiteral("That file type is not supported")},
        {"application/pdf", 0, QStringLiteral("That file type is not supported")},
        {"image/png", 0, QStringLiteral("That file is empty")},
        {"image/webp", 10'485'760, std::nullopt},
        {"image/gif", 10'485'761, QStringLiteral("Images must be 10 MB or smaller")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editorImageRejection(QString::fromLatin1(c.mime), c.bytes), c.refusal) << c.mime << " " << c.bytes;
}

TEST_F(EditorHostServiceTest, UploadsAreStoredAndAnswerTheirAddress)
{
    const QString url = test::waitForTask(
        service.uploadDocumentImage(png(10'485'760), QStringLiteral("doc-1"), QStringLiteral("IMAGE/PNG"), QString()));
    EXPECT_TRUE(url.startsWith(standIn.backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/")));
    const devbackend::HttpRequest sent = uploads(kDocumentImages).last();
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + standIn.user.accessToken.toUtf8());
    const auto parts = sent.formParts();
    ASSERT_TRUE(parts && parts->size() == 1);
    EXPECT_EQ(parts->first().name, "file");
    EXPECT_EQ(parts->first().fileName, QStringLiteral("image"));
    EXPECT_EQ(parts->first().data.size(), 10'485'760);

    // The stored image is what the address serves.
    const QString task = test::waitForTask(service.uploadTaskImage(QByteArray("GIF89a"), QStringLiteral("image/gif"),
                                                                   QStringLiteral("anim.gif"), QStringLiteral("task 7")));
    const QString stored = task.section(QStringLiteral("/storage/v1/object/public/public/"), 1);
    const auto object = standIn->store().object(QStringLiteral("public"), stored);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->data, QByteArray("GIF89a"));
    ASSERT_FALSE(uploads(QStringLiteral("/api/v1/tasks/task 7/attachments")).isEmpty());
    EXPECT_EQ(uploads(QStringLiteral("/api/v1/tasks/task 7/attachments")).last().formParts()->first().fileName,
              QStringLiteral("anim.gif"));
}

TEST_F(EditorHostServiceTest, RefusalsBeforeAndAfterSending)
{
    EXPECT_EQ(editorUploadFailure(service.uploadDocumentImage(png(10), QStringLiteral("doc-1"),
                                                              QStringLiteral("image/svg+xml"), QStringLiteral("a.svg"))),
              QStringLiteral("That file type is not supported"));
    EXPECT_EQ(editorUploadFailure(service.uploadDocumentImage(QByteArray(), QStringLiteral("doc-1"),
                                                              QStringLiteral("image/png"), QStringLiteral("a.png"))),
              QStringLiteral("That file is empty"));
    EXPECT_EQ(editorUploadFailure(service.uploadDocumentImage(png(10'485'761), QStringLiteral("doc-1"),
                                                              QStringLiteral("image/png"), QStringLiteral("a.png"))),
              QStringLiteral("Images must be 10 MB or smaller"));
    EXPECT_TRUE(uploads(kDocumentImages).isEmpty());

    // Answers that carry no web address of an image.
    for (const char* body : {R"({"data":{"url":"/storage/v1/object/public/x.png"}})", R"({"url":"https://x/y.png"})",
                             R"({"data":{"url":7}})", "not json"}) {
        standIn->overrideRoute("POST", kDocumentImages, {200, {}, body});
        EXPECT_EQ(editorUploadFailure(service.uploadDocumentImage(png(4), QStringLiteral("doc-1"),
                                                                  QStringLiteral("image/png"), QStringLiteral("a.png"))),
                  QStringLiteral("Upload returned no image URL"))
            << body;
    }

    // A refusal is the client's error, sent once: no retry, no token refresh.
    standIn->clearRequestLog();
    standIn->overrideRoute("POST", kDocumentImages, {500, {}, R"({"detail":"down"})"});
    EXPECT_EQ(editorUploadFailure(service.uploadDocumentImage(png(4), QStringLiteral("doc-1"),
                                                              QStringLiteral("image/png"), QStringLiteral("a.png"))),
              QStringLiteral("status 500"));
    EXPECT_EQ(uploads(kDocumentImages).size(), 1);
    EXPECT_EQ(editorUploadFailure(service.uploadDocumentImage(png(4), QStringLiteral("doc-9"),
                                                              QStringLiteral("image/png"), QStringLiteral("a.png"))),
              QStringLiteral("status 404"));

    EditorHostService signedOut{[] { return std::optional<QString>(); }};
    standIn->clearRequestLog();
    EXPECT_EQ(editorUploadFailure(signedOut.uploadDocumentImage(png(4), QStringLiteral("doc-1"),
                                                              QStringLiteral("image/png"), QStringLiteral("a.png"))),
              QStringLiteral("Not signed in"));
    EXPECT_TRUE(uploads(kDocumentImages).isEmpty());
}

TEST_F(EditorHostServiceTest, LinkSearchAsksForTaskKindsAndKeepsOnlyNavigableHits)
{
    standIn.answerSearch(Json{
        {"items",
         Json::array({
             Json{{"entity_id", "e1"}, {"title", "Launch plan"}, {"type", "task"}, {"snippet", "due Friday"},
                  {"match_reason", "title"}, {"navigation", {{"kind", "task"}, {"id", "t-1"}}}},
             Json{{"entity_id", "e2"}, {"title", "No way there"}, {"type", "task"}},
             Json{{"entity_id", "e3"}, {"title", "Blank id"}, {"type", "task"}, {"navigation", {{"id", ""}}}},
             Json{{"entity_id", "e4"}, {"title", "Spec"}, {"type", "document"}, {"subtitle", "Docs"},
                  {"snippet", "ignored"}, {"navigation", {{"kind", "document"}, {"id", "d-1"}}}},
             Json{{"entity_id", "e5"}, {"title", "General"}, {"type", "chat"}, {"navigation", {{"id", "r-1"}}}},
         })}});
    const QList<LinkableEntity> found =
        test::waitForTask(service.searchLinkable(QStringLiteral("launch"), {QStringLiteral("task")}, team));
    const Json body = parseJson(QByteArrayView(standIn.searchRequests().last().body)).value_or(Json());
    EXPECT_EQ(body["types"], Json::array({"task", "subtask"}));
    EXPECT_EQ(body["surface"], "link");
    EXPECT_EQ(body["limit"], 16);
    EXPECT_EQ(body["workspace_id"], team.toStdString());

    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], (LinkableEntity{QStringLiteral("t-1"), QStringLiteral("task"), QStringLiteral("Launch plan"),
                                        QStringLiteral("due Friday"), QStringLiteral("title")}));
    EXPECT_EQ(found[1], (LinkableEntity{QStringLiteral("d-1"), QStringLiteral("document"), QStringLiteral("Spec"),
                                        QStringLiteral("Docs"), std::nullopt}));
    EXPECT_EQ(found[1].toJson().dump(),
              R"({"id":"d-1","kind":"document","title":"Spec","subtitle":"Docs","matchReason":null})");

    // Kinds the editor cannot link to narrow nothing.
    standIn.answerSearch(Json{{"items", Json::array()}});
    test::waitForTask(service.searchLinkable(QStringLiteral("x"), {QStringLiteral("room")}, std::nullopt));
    EXPECT_FALSE(parseJson(QByteArrayView(standIn.searchRequests().last().body)).value_or(Json()).contains("types"));
}

} // namespace

} // namespace tolvik
