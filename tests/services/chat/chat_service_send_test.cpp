#include "services/chat/chat_service.h"

#include "models/chat/messages/send_refusal_text.h"
#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/api_errors.h"
#include "services/connectors/whatsapp_api_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

namespace tolvik {
namespace {

Json chatSendTestBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

class ChatServiceSendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        teamId = backend->createTeam(QStringLiteral("Ops"), QStringLiteral("team"), alice.userId);
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), teamId, alice.userId,
                                     {alice.userId});
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        token = alice.accessToken;
        signedIn = alice.userId;
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    SendPermit permitFor(const QString& owner, bool refused = false)
    {
        SendPermit p;
        p.ownerUserId = owner;
        p.maySend = [] { return true; };
        p.isRefused = [refused] { return refused; };
        return p;
    }

    QList<devbackend::HttpRequest> sends() { return backend->requestsTo(QStringLiteral("/api/v1/chat/send")); }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString teamId;
    QString roomId;
    std::optional<QString> token;
    std::optional<QString> signedIn;
    QTemporaryDir dir;
    ChatDatabaseHelper db{[file = dir.filePath(QStringLiteral("chat.db"))] { return file; }};
    ChatService chat{ChatServiceOptions{[this] { return token; },
                                        [this]() -> QCoro::Task<std::optional<QString>> {
                                            co_return std::optional<QString>(token);
                                        },
                                        [this] { return signedIn; }, &HttpTransport::instance(), 0, &db}};
};

TEST_F(ChatServiceSendTest, ASentMessageIsKeptInTheServicesOwnDatabase)
{
    // Another account's service must never write into the process's database.
    const ChatMessage sent = test::waitForTask(
        chat.sendMessage(QStringLiteral("hi"), MessageType::text, roomId, alice.userId, QStringLiteral("Alice"), {}));
    const std::optional<ChatMessage> kept = test::waitForTask(db.messages().getMessageById(sent.id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->content, QStringLiteral("hi"));
    EXPECT_EQ(kept->roomId, roomId);
}

TEST_F(ChatServiceSendTest, ASendPostsOnceWithItsIdAsKeyAndAnswersThePendingMessage)
{
    ChatSendMessageOptions options;
    options.fileUrl = QStringLiteral("/home/alice/Pictures/cat.png"); // never uploaded
    options.fileName = QStringLiteral("cat.png");
    options.senderAvatar = QStringLiteral("https://example.com/a.png");
    const ChatMessage sent = test::waitForTask(chat.sendMessage(QStringLiteral("hi"), MessageType::text, roomId,
                                                                alice.userId, QStringLiteral("Alice"), options));

    ASSERT_EQ(sends().size(), 1);
    const Json body = chatSendTestBody(sends()[0]);
    EXPECT_FALSE(QUuid::fromString(sent.id).isNull());
    EXPECT_EQ(body["id"], sent.id.toStdString());
    EXPECT_EQ(sends()[0].header("Idempotency-Key"), sent.id.toUtf8());
    EXPECT_FALSE(body.contains("file_url"));
    EXPECT_FALSE(body.contains("created_at"));
    EXPECT_EQ(body["is_forwarded"], false);
    EXPECT_EQ(body["sender_name"], "Alice");
    EXPECT_EQ(sent.fileUrl, std::nullopt);
    EXPECT_EQ(sent.status, MessageStatus::pending);
    EXPECT_EQ(sent.serverSeqId, 1);
    EXPECT_EQ(sent.audience, QStringLiteral("internal"));

    // The account's name: nothing of the sender goes, the answer keeps what was given.
    options = {};
    options.nameFromAccount = true;
    options.senderAvatar = QStringLiteral("https://example.com/a.png");
    options.withId = QStringLiteral("fixed-id");
    options.createdAt = Instant::fromMillis(1714557600123);
    const ChatMessage named = test::waitForTask(chat.sendMessage(QStringLiteral("hi"), MessageType::text, roomId,
                                                                 alice.userId, QStringLiteral("Alice"), options));
    const Json second = chatSendTestBody(sends()[1]);
    EXPECT_FALSE(second.contains("sender_name"));
    EXPECT_FALSE(second.contains("sender_avatar"));
    EXPECT_EQ(second["created_at"], "2024-05-01T10:00:00.123Z");
    EXPECT_EQ(sends()[1].header("Idempotency-Key"), QByteArray("fixed-id"));
    EXPECT_EQ(named.senderName, QStringLiteral("Alice"));
    EXPECT_EQ(named.createdAt, Instant::fromMillis(1714557600123));
}

TEST_F(ChatServiceSendTest, TheAudienceDecidesBetweenRecipientsAndShares)
{
    const QList<UnreadableShareRequest> shares{
        {{QStringLiteral("kind"), QStringLiteral("document")}, {QStringLiteral("id"), QStringLiteral("d1")}}};
    struct Case
    {
        QString audience;
        bool privateTo;
        bool shareUnreadable;
    };
    const Case cases[] = {{QStringLiteral("private"), true, false}, {QStringLiteral("external"), false, true}};
    for (const Case& c : cases) {
        ChatSendMessageOptions options;
        options.audience = c.audience;
        options.privateTo = QStringList{alice.userId};
        options.shareUnreadable = shares;
        const ChatMessage sent = test::waitForTask(chat.sendMessage(QStringLiteral("see doc"), MessageType::text,
                                                                    roomId, alice.userId, QStringLiteral("Alice"),
                                                                    options));
        const Json body = chatSendTestBody(sends().back());
        EXPECT_EQ(body["audience"], c.audience.toStdString());
        EXPECT_EQ(body.contains("private_to"), c.privateTo) << c.audience.toStdString();
        EXPECT_EQ(body.contains("share_unreadable"), c.shareUnreadable) << c.audience.toStdString();
        EXPECT_EQ(sent.privateTo.has_value(), c.privateTo);
    }
}

TEST_F(ChatServiceSendTest, TheAccountIsCheckedBeforeAnyRequestAndSeatingOnlyReportedWhileCurrent)
{
    signedIn = bob.userId;
    EXPECT_THROW(test::waitForTask(chat.sendMessage(QStringLiteral("x"), MessageType::text, roomId, alice.userId,
                                                    QStringLiteral("Alice"))),
                 AccountChangedException);
    signedIn = alice.userId;
    ChatSendMessageOptions foreign;
    foreign.permit = permitFor(bob.userId);
    EXPECT_THROW(test::waitForTask(chat.sendMessage(QStringLiteral("x"), MessageType::text, roomId, alice.userId,
                                                    QStringLiteral("Alice"), foreign)),
                 SendWithheldException);
    token.reset();
    try {
        test::waitForTask(chat.sendMessage(QStringLiteral("x"), MessageType::text, roomId, alice.userId,
                                           QStringLiteral("Alice")));
        ADD_FAILURE() << "sent without a token";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Not signed in."));
    }
    EXPECT_TRUE(sends().isEmpty());

    // A mentioned team member is seated; the outcome is told only while the send is still wanted.
    token = alice.accessToken;
    QSignalSpy seating(&chat, &ChatService::mentionSeatingOutcome);
    ChatSendMessageOptions mention;
    mention.mentions = {MessageMention(bob.userId, QStringLiteral("Bob"), 0, 4)};
    backend->addTeamMember(teamId, bob.userId, QStringLiteral("member"));
    mention.permit = permitFor(alice.userId, /*refused=*/true);
    const ChatMessage late = test::waitForTask(chat.sendMessage(QStringLiteral("@Bob"), MessageType::text, roomId,
                                                                alice.userId, QStringLiteral("Alice"), mention));
    EXPECT_EQ(late.serverSeqId, 1);
    EXPECT_EQ(seating.size(), 0);
    const auto room = backend->roomMessages(roomId);
    ASSERT_EQ(room.size(), 1);

    mention.permit = permitFor(alice.userId);
    mention.mentions = {MessageMention(alice.userId, QStringLiteral("Alice"), 0, 6)};
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(200, Json{{"id", "s"}, {"server_seq_id", 9},
                                                                      {"seated_actor_ids", Json::array({"u9"})}}));
    test::waitForTask(chat.sendMessage(QStringLiteral("@me"), MessageType::text, roomId, alice.userId,
                                       QStringLiteral("Alice"), mention));
    ASSERT_EQ(seating.size(), 1);
    EXPECT_EQ(seating[0][0].value<MentionSeatingOutcome>().seatedActorIds, QStringList{QStringLiteral("u9")});

    // A refusal is the message source's error.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    EXPECT_THROW(test::waitForTask(chat.sendMessage(QStringLiteral("x"), MessageType::text, roomId, alice.userId,
                                                    QStringLiteral("Alice"))),
                 BackendHttpException);
}

TEST_F(ChatServiceSendTest, TheDryRunFindsUnreadableLinksWithoutSending)
{
    EXPECT_TRUE(test::waitForTask(chat.checkUnreadableLinks(roomId, QStringLiteral("see task:t1"))).isEmpty());
    ASSERT_EQ(sends().size(), 1);
    EXPECT_EQ(sends()[0].queryValue(QStringLiteral("dry_run")), QStringLiteral("true"));
    const Json body = chatSendTestBody(sends()[0]);
    EXPECT_EQ(body["message_type"], "text");
    EXPECT_EQ(body["content"], "see task:t1");
    EXPECT_TRUE(backend->roomMessages(roomId).isEmpty());

    backend->overrideRoute(
        "POST", QStringLiteral("/api/v1/chat/send"),
        devbackend::ScriptedAnswer::json(
            200, Json{{"unreadable_by_room",
                       Json::array({Json{{"kind", "task"}, {"id", "t1"}, {"missing", 2}, {"can_share", true}}})}}),
        QStringLiteral("dry_run=true"));
    const auto links = test::waitForTask(chat.checkUnreadableLinks(roomId, QStringLiteral("see task:t1")));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].key(), QStringLiteral("task:t1"));
    EXPECT_EQ(links[0].missing, 2);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), devbackend::ScriptedAnswer::json(201, {}),
                           QStringLiteral("dry_run=true"));
    try {
        test::waitForTask(chat.checkUnreadableLinks(roomId, QStringLiteral("x")));
        ADD_FAILURE() << "a dry run answered 201 counted as an answer";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "dry-run send failed: 201");
    }
}

TEST(ChatSendTexts, RefusalDisplayTexts)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("this person is not accepting messages from you"),
         QStringLiteral("This person is not accepting messages from you")},
        {QStringLiteral("you blocked this person; unblock them to send a message"),
         QStringLiteral("You blocked this person. Unblock them to send a message.")},
        {QString(), QString()},
        {QStringLiteral("room is archived; ask an admin"), QStringLiteral("Room is archived; ask an admin")},
    };
    for (const auto& [reason, shown] : cases)
        EXPECT_EQ(sendRefusalDisplayText(reason), shown);
    // The WhatsApp link answers at once with nothing.
    WhatsAppApiService link;
    EXPECT_EQ(test::waitForTask(link.connect()), Json::object());
}

} // namespace
} // namespace tolvik
