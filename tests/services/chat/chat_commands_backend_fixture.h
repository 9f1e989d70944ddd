#pragma once

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik::test {

// The stand-in as backend; alice and bob signed in there, one room of both.
class ChatCommandsBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Both"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    ChatService serviceFor(const DevBackendAccount& account)
    {
        const QString token = account.accessToken;
        const QString userId = account.userId;
        return ChatService(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [userId] { return std::optional<QString>(userId); }, &HttpTransport::instance(), 0, chatDatabase.get()});
    }

    // A message stored by the stand-in as `account` sent it; the row as answered.
    Json sendAs(const DevBackendAccount& account, const QString& room, const QString& id, const QString& content,
                Json extra = Json::object())
    {
        Json body{{"id", id}, {"room_id", room}, {"content", content}};
        body.update(extra);
        return waitForTask(serviceFor(account).postBackendJson(
            ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
    }

    static Json bodyOf(const devbackend::HttpRequest& request) { return *parseJson(QByteArrayView(request.body)); }

    DevBackendFixture backend;
    ScratchChatDatabase chatDatabase;
    DevBackendAccount alice;
    DevBackendAccount bob;
    QString roomId;
};

} // namespace tolvik::test
