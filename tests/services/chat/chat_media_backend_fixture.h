#pragma once

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik::test {

// The stand-in as backend and storage, alice signed in, with one room.
class ChatMediaBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        AppConstants::setStorageUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Media"), QString(), alice.userId,
                                     {alice.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        AppConstants::setStorageUrl(QString());
    }

    HttpResponse call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                      const QByteArray& contentType = "application/json")
    {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(backend.baseUrl().toString() + path);
        request.bearerToken = alice.accessToken;
        request.body = body;
        if (!body.isEmpty())
            request.setHeader("Content-Type", contentType);
        return waitForTask(HttpTransport::instance().send(request));
    }

    // A signed upload link for `objectPath` in "documents", as the backend hands one out.
    Json signedUploadLink(const QString& objectPath)
    {
        const HttpResponse answer = call("POST", QStringLiteral("/storage/v1/object/upload/sign/documents/") + objectPath);
        EXPECT_EQ(answer.status, 200);
        const Json body = parseJson(QByteArrayView(answer.body)).value_or(Json::object());
        return Json{{"path", objectPath},
                    {"upload_url", QString(backend.baseUrl().toString() + QStringLiteral("/storage/v1")
                                               + body.value("url", Json("")).get<QString>())}};
    }

    // Stores a file under "documents" and a message of alice's pointing at it.
    void storeMessageWithFile(const QString& messageId, const QString& objectPath)
    {
        ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/") + objectPath, "bytes", "image/png").status, 200);
        const Json send{{"id", messageId}, {"room_id", roomId}, {"content", ""}, {"message_type", "image"},
                        {"file_url", objectPath}};
        ASSERT_EQ(call("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(send)).status, 200);
        backend->clearRequestLog();
    }

    DevBackendFixture backend;
    // The chat cache of the services a test makes.
    ScratchChatDatabase chatDatabase;
    DevBackendAccount alice;
    QString roomId;
};

} // namespace tolvik::test
