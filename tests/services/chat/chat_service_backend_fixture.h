#pragma once

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "services/chat/chat_service.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik::test {

// A ChatService for alice, signed in at the stand-in, over a chat cache in a
// temporary folder.
class ChatServiceBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        cache = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        waitForTask(cache->bindOwner(alice.userId));
        service = std::make_unique<ChatService>(optionsFor([this] { return std::optional<QString>(alice.userId); }));
    }
    void TearDown() override
    {
        // A chain still talking (a test that gave up waiting) would resume into the service freed next.
        test::settleRequests();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // Alice's token and this cache, with the given signed-in user.
    ChatService::Options optionsFor(std::function<std::optional<QString>()> signedInUserId)
    {
        const QString token = alice.accessToken;
        ChatService::Options options{[token] { return std::optional<QString>(token); },
                                     [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                     std::move(signedInUserId), &HttpTransport::instance(), 0};
        options.chatCache = cache.get();
        return options;
    }

    // Alice's wire side over `service`: sends and history pages over HTTP with her token.
    std::function<std::shared_ptr<IMessageSource>()> aliceSources()
    {
        return [this] {
            const QString token = alice.accessToken;
            BackendMessageSourceOptions options;
            options.tokenSource = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
            options.transport = &HttpTransport::instance();
            options.chat = service.get();
            return std::shared_ptr<IMessageSource>(std::make_shared<BackendMessageSource>(std::move(options)));
        };
    }

    QTemporaryDir dir;
    DevBackendFixture backend;
    DevBackendAccount alice;
    std::unique_ptr<ChatDatabaseHelper> cache;
    std::unique_ptr<ChatService> service;
};

} // namespace tolvik::test
