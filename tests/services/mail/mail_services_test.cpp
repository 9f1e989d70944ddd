#include "api_context.h"
#include "core/config/app_constants.h"
#include "models/common/record_json.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth/process_sign_in.h"
#include "services/auth_http/dio_service.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "services/mail/hosted_mail_service.h"
#include "services/mail/mail_audience_service.h"
#include "services/mail/mail_message_service.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {

// Ana and Bo share a room; Ana manages "desk@acme.io", which the room is on,
// and "Gus" is an outside guest of the room.
class MailServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), acme, ana.userId, {ana.userId, bo.userId});
        devbackend::standInPutMailAddress(
            backend->store(), Json{{"address_id", "addr-1"}, {"address", "desk@acme.io"}, {"display_name", "Desk"},
                                   {"owner_team_id", acme.toStdString()}, {"managers", Json::array({ana.userId.toStdString()})},
                                   {"room_ids", Json::array({room.toStdString()})}, {"existing_conversations", 4}});
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
    }
    void TearDown() override
    {
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void signIn(const test::DevBackendAccount& account)
    {
        test::waitForTask(auth->signInWithPassword(account.email, account.password));
    }

    // The signed client of the test's sign-in, as a session makes it over its own.
    std::shared_ptr<DioService> mailDio()
    {
        return std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::of(*auth));
    }

    Json lastBodyTo(const QString& path)
    {
        const auto requests = backend->requestsTo(path);
        return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana, bo;
    QString acme, room;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    // Speaks as whoever the test's sign-in client holds.
    MailAudienceService audience{MailAudienceService::Options{[this]() -> std::optional<QString> {
        const std::optional<AuthSession> session = auth ? auth->currentSession() : std::nullopt;
        return session ? std::optional<QString>(session->accessToken) : std::nullopt;
    }, nullptr}};
};

namespace {

template<typename T>
std::exception_ptr mailFailureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template<typename E>
std::optional<E> mailErrorAs(std::exception_ptr error)
{
    if (const E* typed = failureAs<E>(error))
        return *typed;
    return std::nullopt; // another kind than the one asked for
}

} // namespace

TEST_F(MailServicesTest, PublishSendsOnlyTheKeysGivenAndTheStandInRecordsTheMail)
{
    signIn(ana);
    test::waitForTask(audience.addGuests(room, GuestSeating{{}, {QStringLiteral("Gus@Out.io")}, {}, true, QStringLiteral("view")}));
    EXPECT_EQ(lastBodyTo(QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/participants")).dump(),
              R"({"user_ids":[],"emails":["Gus@Out.io"],"email_user_ids":[],"membership_class":"external","add_to_email_thread":true,"level":"view"})");

    const QString publishPath = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/publish");
    const ExternalPublishResult plain = test::waitForTask(audience.publishExternal(room, QStringLiteral("Hello"), {}, {}, {}, QString()));
    EXPECT_EQ(lastBodyTo(publishPath).dump(), R"({"content":"Hello","exclude_recipient_ids":[]})");
    EXPECT_FALSE(plain.messageId.isEmpty());
    EXPECT_EQ(plain.fromAddressId, QStringLiteral("addr-1"));
    ASSERT_EQ(plain.recipients.size(), 1);
    EXPECT_EQ(plain.recipients[0].address, QStringLiteral("gus@out.io"));

    const ExternalAttachment file{QStringLiteral("https://s/f.pdf"), QStringLiteral("f.pdf"), 10, QStringLiteral("file"), {}};
    test::waitForTask(audience.publishExternal(room, QStringLiteral("Again"), {file}, QStringLiteral("addr-1"),
                                               QStringLiteral("src-1"), QStringLiteral("Deal")));
    EXPECT_EQ(lastBodyTo(publishPath).dump(),
              R"({"content":"Again","source_message_id":"src-1","from_address_id":"addr-1","subject":"Deal","exclude_recipient_ids":[],"attachments":[{"file_url":"https://s/f.pdf","file_name":"f.pdf","file_size":10,"message_type":"file"}]})");

    // The message is stored in the room and its mail shows as sent.
    bool stored = false;
    for (const Json& row : backend->roomMessages(room))
        stored = stored || row.value("id", std::string()) == plain.messageId.toStdString();
    EXPECT_TRUE(stored);
    const auto states = test::waitForTask(audience.deliveryStates(room));
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at(plain.messageId), QStringLiteral("sent"));

    // The same source message is refused the second time.
    const auto again = mailErrorAs<ExternalPublishException>(mailFailureOf(audience.publishExternal(
        room, QStringLiteral("Again"), {}, QStringLiteral("addr-1"), QStringLiteral("src-1"))));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->humanMessage(), QStringLiteral("This message has already been sent externally."));
}

TEST_F(MailServicesTest, AudienceAndSendAddressesFollowTheRoom)
{
    signIn(ana);
    const SendAddressResolution before = test::waitForTask(audience.sendAddresses(room));
    EXPECT_EQ(before.outcome, FromAddressOutcome::notRequired);
    const auto noAudience = mailErrorAs<ExternalPublishException>(
        mailFailureOf(audience.publishExternal(room, QStringLiteral("Hi"))));
    ASSERT_TRUE(noAudience);
    EXPECT_EQ(noAudience->humanMessage(), QStringLiteral("This conversation has no external participants to send to."));

    test::waitForTask(audience.addGuests(room, GuestSeating{{}, {QStringLiteral("gus@out.io")}, {}, false, {}}));
    const SendAddressResolution after = test::waitForTask(audience.sendAddresses(room));
    EXPECT_EQ(after.outcome, FromAddressOutcome::resolved);
    ASSERT_TRUE(after.chosen);
    EXPECT_EQ(after.chosen->label(), QStringLiteral("Desk <desk@acme.io>"));
    EXPECT_TRUE(after.requiresEmail);

    const SendAddressResolution byTeam = test::waitForTask(audience.sendAddresses(room, acme));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/send-addresses")).size(), 1);
    EXPECT_EQ(byTeam.eligible.size(), 1);

    const RoomAudience seen = test::waitForTask(audience.roomAudience(room));
    EXPECT_TRUE(seen.hasExternalParticipants);
    ASSERT_EQ(seen.identities.size(), 1);
    ASSERT_EQ(seen.addresses.size(), 1);
    EXPECT_TRUE(seen.addresses[0].canSend);

    test::waitForTask(audience.removeGuestIdentity(room, seen.identities[0].identityId));
    EXPECT_TRUE(test::waitForTask(audience.roomAudience(room)).identities.isEmpty());
}

TEST_F(MailServicesTest, AnyTwoHundredIsSuccessAndOtherStatusesAreRefusals)
{
    signIn(ana);
    const QString participants = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/participants");
    devbackend::ScriptedAnswer created;
    created.status = 201;
    backend->overrideRoute("POST", participants, created);
    test::waitForTask(audience.addInternalMembers(room, {bo.userId}, QStringLiteral("participate"), true));
    const Json expected{{"user_ids", Json::array({bo.userId.toStdString()})},
                        {"membership_class", "internal"},
                        {"share_internal_history", true},
                        {"level", "participate"}};
    EXPECT_EQ(lastBodyTo(participants).dump(), expected.dump());

    backend->overrideRoute("POST", participants, devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    const auto refused = mailErrorAs<ExternalPublishException>(mailFailureOf(audience.addInternalMembers(room, {bo.userId})));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), QStringLiteral("publish_failed"));
    EXPECT_EQ(refused->humanMessage(), QStringLiteral("Not yours"));

    // A 2xx whose body is not the result fails as a wrong shape, not as a refusal.
    const QString publish = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/publish");
    backend->overrideRoute("POST", publish, devbackend::ScriptedAnswer::json(201, Json{{"ok", true}}));
    EXPECT_TRUE(mailErrorAs<RecordFormatError>(mailFailureOf(audience.publishExternal(room, QStringLiteral("x")))));

    const QString states = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/delivery-states");
    backend->overrideRoute("GET", states, devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_TRUE(test::waitForTask(audience.deliveryStates(room)).empty());
    backend->overrideRoute("GET", states, devbackend::ScriptedAnswer::json(200, Json{{"states", {{"m1", 3}}}}));
    EXPECT_TRUE(mailErrorAs<RecordFormatError>(mailFailureOf(audience.deliveryStates(room))));
}

TEST_F(MailServicesTest, NothingLeavesWithoutASessionOrWithABadId)
{
    const auto signedOut = mailErrorAs<ApiError>(mailFailureOf(audience.publishExternal(room, QStringLiteral("Hi"))));
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(signedOut->message(), QStringLiteral("Not signed in."));
    EXPECT_TRUE(mailErrorAs<ApiError>(mailFailureOf(MailMessageService(mailDio()).listAddresses())));
    EXPECT_TRUE(mailErrorAs<ApiError>(mailFailureOf(MailMessageService(nullptr).listAddresses())));

    signIn(ana);
    for (const QString& bad : {QString(), QStringLiteral(".."), QStringLiteral("a/b")}) {
        const auto notFound = mailErrorAs<BackendApiException>(mailFailureOf(audience.removeGuestIdentity(room, bad)));
        ASSERT_TRUE(notFound);
        EXPECT_EQ(notFound->status(), 404);
        EXPECT_EQ(notFound->code(), QStringLiteral("not_found"));
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/publish")).isEmpty());
    for (const auto& request : backend->requestLog())
        EXPECT_FALSE(request.path.contains(QLatin1String("/guests/"))) << request.path.toStdString();
}

TEST_F(MailServicesTest, AHungPublishEndsWithATransportErrorAndIsNotRepeated)
{
    signIn(ana);
    test::FakeClock clock;
    const QString publish = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/publish");
    devbackend::ScriptedAnswer silent = devbackend::ScriptedAnswer::json(200, Json::object());
    silent.neverAnswer = true;
    backend->overrideRoute("POST", publish, silent);
    auto running = test::followTask(audience.publishExternal(room, QStringLiteral("Hi")));
    ASSERT_TRUE(test::pumpUntilSent([&] { return backend->requestsTo(publish).size() == 1; }));
    clock.advanceMs(BackendJsonClient::kDefaultReceiveTimeoutMs + 1000);
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
    const auto error = mailErrorAs<TransportError>(running->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportErrorKind::Timeout);
    EXPECT_EQ(backend->requestsTo(publish).size(), 1);
}

TEST_F(MailServicesTest, ManagedAddressesAndTheirManagers)
{
    signIn(ana);
    MailMessageService mail(mailDio());
    const QList<ManagedMailAddress> addresses = test::waitForTask(mail.listAddresses());
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_TRUE(addresses[0].canSend);

    test::waitForTask(mail.addManager(QStringLiteral("addr-1"), bo.userId));
    const AddressManagement management = test::waitForTask(mail.listManagers(QStringLiteral("addr-1")));
    ASSERT_EQ(management.managers.size(), 2);
    EXPECT_EQ(management.existingConversations, 4);
    EXPECT_EQ(management.managers[1].displayName, QStringLiteral("Bo"));

    test::waitForTask(mail.removeManager(QStringLiteral("addr-1"), bo.userId));
    // Ana is now the last active person: the stand-in refuses with a plain-text detail.
    const std::exception_ptr last = mailFailureOf(mail.removeManager(QStringLiteral("addr-1"), ana.userId));
    ASSERT_TRUE(last);
    EXPECT_EQ(mailErrorMessage(last), QStringLiteral("An address needs one active person managing it."));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/mail/addresses"), devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_TRUE(test::waitForTask(mail.listAddresses()).isEmpty());

    // Bo reads the workspace's address without managing it.
    signIn(bo);
    const QList<ManagedMailAddress> bos = test::waitForTask(mail.listAddresses());
    ASSERT_EQ(bos.size(), 1);
    EXPECT_FALSE(bos[0].canSend);
}

TEST_F(MailServicesTest, MailErrorMessagePicksTheBackendsSentence)
{
    signIn(ana);
    MailMessageService mail(mailDio());
    const QString path = QStringLiteral("/api/v1/mail/addresses/addr-1/managers/") + ana.userId;
    struct Case
    {
        Json body;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {Json{{"detail", {{"code", "x"}, {"message", "Busy right now."}}}}, QStringLiteral("Busy right now.")},
        {Json{{"detail", {{"code", "x"}}}}, std::nullopt},
        {Json::array({"detail"}), std::nullopt},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("DELETE", path, devbackend::ScriptedAnswer::json(409, c.body));
        EXPECT_EQ(mailErrorMessage(mailFailureOf(mail.removeManager(QStringLiteral("addr-1"), ana.userId))), c.expected);
    }
    EXPECT_EQ(mailErrorMessage(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
}

TEST_F(MailServicesTest, HostedMailboxesAndTheirFailureSentences)
{
    signIn(ana);
    HostedMailService hosted{process_sign_in::tokenSource()};
    const HostedMailConfig config = test::waitForTask(hosted.config());
    EXPECT_TRUE(config.usable());
    const QString domain = config.domains.first();
    EXPECT_EQ(test::waitForTask(hosted.createMailbox(domain, QStringLiteral("inst-1"), QStringLiteral("sales"))),
              QStringLiteral("sales@") + domain);
    EXPECT_EQ(lastBodyTo(QStringLiteral("/api/v1/mail/nylas/accounts")).dump(),
              R"({"installation_id":"inst-1","local_part":"sales","domain":")" + domain.toStdString() + R"("})");
    EXPECT_EQ(hostedMailboxFailureMessage(mailFailureOf(hosted.createMailbox(domain, QStringLiteral("inst-1"), QStringLiteral("sales")))),
              QStringLiteral("That address is already taken. Pick another name."));

    const QString accounts = QStringLiteral("/api/v1/mail/nylas/accounts");
    struct Case
    {
        int status;
        Json body;
        const char* expected;
    };
    const Case cases[] = {
        {429, Json{{"detail", "slow down"}}, "Too many attempts. Five are allowed each hour, so wait a while and try again."},
        {403, Json{{"detail", "nope"}}, "Only the owner or a workspace admin can create this address."},
        {500, Json{{"detail", "boom"}}, "Could not create the address. Check your access and try again."},
        {400, Json{{"detail", " invalid_domain "}}, "That domain is not valid. Pick one of the domains offered."},
        {200, Json::array(), "Could not create the address. Check your access and try again."},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("POST", accounts, devbackend::ScriptedAnswer::json(c.status, c.body));
        EXPECT_EQ(hostedMailboxFailureMessage(mailFailureOf(hosted.createMailbox(domain, QStringLiteral("i"), QStringLiteral("n")))),
                  QString::fromUtf8(c.expected));
    }
    backend->overrideRoute("POST", accounts, devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_EQ(test::waitForTask(hosted.createMailbox(QStringLiteral("x.io"), QStringLiteral("i"), QStringLiteral("me"))),
              QStringLiteral("me@x.io"));
}

} // namespace tolvik
