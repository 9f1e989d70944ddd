#include "services/chat/chat_service.h"

#include "chat_media_backend_fixture.h"
#include "database/chat/chat_database_helper.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_media_send.h"
#include "services/http/http_transport.h"

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {

class ChatServiceUploadsTest : public test::ChatMediaBackendTest
{
protected:
    ChatService service()
    {
        const QString token = alice.accessToken;
        return ChatService(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [this] { return std::optional<QString>(alice.userId); }, &HttpTransport::instance(), 0, chatDatabase.get()});
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString uploadsPath() const { return QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"); }
    QString upload(ChatService& chat, const QString& file, std::function<void(double)> onProgress = {})
    {
        return test::waitForTask(chat.uploadChatFile(roomId, file, QStringLiteral("report.pdf"),
                                                     QStringLiteral("application/pdf"), std::move(onProgress)));
    }
    int storagePuts()
    {
        int puts = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            puts += request.method == "PUT" && request.path.startsWith(QLatin1String("/storage/v1/object/upload/sign/"));
        return puts;
    }

    QTemporaryDir dir;
};

TEST_F(ChatServiceUploadsTest, FileReachesStorageUnderTheRoomsPath)
{
    ChatService chat = service();
    const QByteArray bytes(150000, 'p');
    double lastFraction = -1;
    const QString path = upload(chat, writeFile(QStringLiteral("local name.pdf"), bytes),
                                [&lastFraction](double fraction) { lastFraction = fraction; });

    EXPECT_TRUE(path.startsWith(QStringLiteral("chat_uploads/") + roomId + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("report.pdf"))) << path.toStdString();
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);
    const auto links = backend->requestsTo(uploadsPath(), "POST");
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].header("Authorization"), "Bearer " + alice.accessToken.toUtf8());
    const Json sent = parseJson(QByteArrayView(links[0].body)).value_or(Json());
    EXPECT_EQ(sent, (Json{{"file_name", "report.pdf"}, {"size_bytes", 150000}}));

    const HttpResponse stored = call("GET", QStringLiteral("/storage/v1/object/documents/") + path);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body, bytes);
    EXPECT_EQ(stored.header("Content-Type"), "application/pdf");
}

TEST_F(ChatServiceUploadsTest, RefusedLinksAreTriedOnceMoreUnlessTooLarge)
{
    ChatService chat = service();
    const QString file = writeFile(QStringLiteral("a.pdf"), QByteArray(2000, 'a'));

    // The stand-in refuses a file past its limit at once.
    backend->setMaxUploadBytes(1000);
    try {
        upload(chat, file);
        ADD_FAILURE() << "a file past the limit was uploaded";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 413);
        EXPECT_EQ(error.code(), QStringLiteral("file_too_large"));
        EXPECT_EQ(error.message(), QStringLiteral("POST ") + uploadsPath() + QStringLiteral(" failed: 413"));
        EXPECT_TRUE(error.details().empty());
    }
    EXPECT_EQ(backend->requestsTo(uploadsPath(), "POST").size(), 1);
    backend->setMaxUploadBytes(50 * 1024 * 1024);

    backend->clearRequestLog();
    backend->overrideRoute("POST", uploadsPath(), devbackend::ScriptedAnswer{500, {}, "{}", 0, false, false, 2});
    try {
        upload(chat, file);
        ADD_FAILURE() << "a refused link led to an upload";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_EQ(error.code(), QStringLiteral("upload_link_refused"));
    }
    EXPECT_EQ(backend->requestsTo(uploadsPath(), "POST").size(), 2);
    EXPECT_EQ(storagePuts(), 0);

    // One refusal, then a link: the second try goes through.
    backend->clearRequestLog();
    backend->overrideRoute("POST", uploadsPath(), devbackend::ScriptedAnswer{503, {}, "{}"});
    EXPECT_TRUE(upload(chat, file).startsWith(QStringLiteral("chat_uploads/")));
    EXPECT_EQ(backend->requestsTo(uploadsPath(), "POST").size(), 2);
}

TEST_F(ChatServiceUploadsTest, FailedStorageUploadStartsOverFromANewLink)
{
    ChatService chat = service();
    const QString file = writeFile(QStringLiteral("a.pdf"), QByteArray(5000, 'b'));
    const QString firstPath = QStringLiteral("chat_uploads/") + roomId + QStringLiteral("/first.pdf");
    backend->overrideRoute("POST", uploadsPath(), devbackend::ScriptedAnswer::json(200, signedUploadLink(firstPath)));
    // Every attempt on the first link is cut off (the transport may resend once on its own).
    devbackend::ScriptedAnswer reset;
    reset.dropConnection = true;
    reset.times = 0;
    backend->overrideRoute("PUT", QStringLiteral("/storage/v1/object/upload/sign/documents/") + firstPath, reset);
    backend->clearRequestLog();

    const QString path = upload(chat, file);
    EXPECT_NE(path, firstPath);
    EXPECT_EQ(backend->requestsTo(uploadsPath(), "POST").size(), 2);
    EXPECT_EQ(call("GET", QStringLiteral("/storage/v1/object/documents/") + path).body, QByteArray(5000, 'b'));
    EXPECT_EQ(call("GET", QStringLiteral("/storage/v1/object/documents/") + firstPath).status, 404);
}

TEST_F(ChatServiceUploadsTest, StorageRefusingTheSizeIsNotRepeated)
{
    ChatService chat = service();
    const QString file = writeFile(QStringLiteral("a.pdf"), QByteArray(3000, 'c'));
    // The link is granted, but storage holds a smaller limit.
    const Json link = signedUploadLink(QStringLiteral("chat_uploads/") + roomId + QStringLiteral("/big.pdf"));
    backend->overrideRoute("POST", uploadsPath(), devbackend::ScriptedAnswer::json(200, link));
    backend->setMaxUploadBytes(1000);
    backend->clearRequestLog();
    try {
        upload(chat, file);
        ADD_FAILURE() << "storage took a file past its limit";
    } catch (const DioException& error) {
        EXPECT_TRUE(isTooLargeUploadError(error));
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->status, 413);
    }
    EXPECT_EQ(backend->requestsTo(uploadsPath(), "POST").size(), 1);
    EXPECT_EQ(storagePuts(), 1);
}

TEST_F(ChatServiceUploadsTest, UploadLimitIsKeptOnlyForAPositiveWholeNumber)
{
    ChatService chat = service();
    const QString limits = QStringLiteral("/api/v1/chat/uploads/limits");
    int asked = 0;
    for (const char* answer : {R"({"max_file_bytes":0})", R"({"max_file_bytes":-1})", R"({"max_file_bytes":1.5})",
                               R"({"max_file_bytes":"100"})", R"({})", "not json"}) {
        backend->overrideRoute("GET", limits, devbackend::ScriptedAnswer{200, {}, answer});
        EXPECT_EQ(test::waitForTask(chat.maxUploadBytes()), std::nullopt) << answer;
        EXPECT_EQ(backend->requestsTo(limits, "GET").size(), ++asked) << answer;
    }
    backend->overrideRoute("GET", limits, devbackend::ScriptedAnswer{503, {}, "{}"});
    EXPECT_EQ(test::waitForTask(chat.maxUploadBytes()), std::nullopt);
    ++asked;

    // The stand-in's own answer is kept; later calls ask nothing.
    backend->setMaxUploadBytes(7340032);
    EXPECT_EQ(test::waitForTask(chat.maxUploadBytes()), 7340032);
    backend->setMaxUploadBytes(1);
    EXPECT_EQ(test::waitForTask(chat.maxUploadBytes()), 7340032);
    EXPECT_EQ(backend->requestsTo(limits, "GET").size(), asked + 1);
}

} // namespace tolvik
