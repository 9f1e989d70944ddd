#include "providers/calls/call_join_requests.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/calls/call_people_client.h"
#include "services/calls/calls_v2_client.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/http/http_transport.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada calls Bob; Cy, a person outside the room, knocks on the call.
class CallJoinRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        cy = backend.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), QString(), ada.userId,
                                     {ada.userId, bob.userId});
        CallsV2Client intents({HttpTransport::instance(), clock, [this] { return backend.baseUrl().toString(); }});
        ASSERT_TRUE(test::waitForTask(intents.create(ada.accessToken, QStringLiteral("c1"), {bob.userId}, roomId,
                                                     QStringLiteral("video"))));
        router.start(ada.userId);
    }
    void TearDown() override
    {
        requests.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    Json knock(const char* name, const QString& callId = QStringLiteral("c1"))
    {
        const BackendJsonClient cys([this]() -> std::optional<QString> { return cy.accessToken; });
        return test::waitForTask(cys.post(QStringLiteral("/call-invites/sessions/") + callId + QStringLiteral("/knock"),
                                          BackendRequestBody(Json{{"user_name", name}})));
    }
    // The knock as the stand-in would deliver it on the inbox.
    void deliver(const Json& knockRow, const char* status = "pending", const QString& callId = QStringLiteral("c1"))
    {
        Json data = knockRow;
        data["call_id"] = callId.toStdString();
        data["request_id"] = knockRow["id"];
        data["status"] = status;
        router.route(QStringLiteral("calls.knock"), QStringLiteral("calls"), data, ada.userId);
    }
    void make()
    {
        requests = std::make_unique<CallJoinRequests>(CallJoinRequests::Options{
            people, &router, {}, [this](const QString& id) { gone.append(id); },
            [this](const PendingJoinRequest& r) { announced.append(r.userName); }});
    }
    qsizetype approvals()
    {
        qsizetype sent = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            sent += request.path.startsWith(QLatin1String("/api/v1/call-invites/join-requests/")) ? 1 : 0;
        return sent;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    test::DevBackendAccount cy;
    QString roomId;
    ChatInboxRouter router;
    CallPeopleClient people{[this]() -> std::optional<QString> { return ada.accessToken; }};
    std::unique_ptr<CallJoinRequests> requests;
    QStringList gone;
    QStringList announced;
};

TEST_F(CallJoinRequestsTest, KnocksAreReadFollowedAndAnnouncedOnce)
{
    const Json first = knock("Cy");
    make();
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::invite);
    EXPECT_TRUE(requests->loading());
    test::pumpUntil([&] { return !requests->loading(); });
    ASSERT_EQ(requests->requests().size(), 1);
    EXPECT_EQ(announced, QStringList{QStringLiteral("Cy")});

    deliver(first); // the same knock again, live
    Json other = first;
    other["id"] = "k-other";
    deliver(other, "pending", QStringLiteral("another-call"));
    EXPECT_EQ(requests->requests().size(), 1) << "a repeat and a knock of another call are not applied";

    Json second = knock("Dee");
    deliver(second);
    EXPECT_EQ(requests->requests().size(), 2);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Cy"), QStringLiteral("Dee")}));
    deliver(second, "approved");
    EXPECT_EQ(requests->requests().size(), 1);
    EXPECT_EQ(gone, QStringList{QString::fromStdString(second["id"].get<std::string>())});
}

TEST_F(CallJoinRequestsTest, TwoAdmitsSendOneRequestAndALateReadDoesNotBringItBack)
{
    knock("Cy");
    make();
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::invite);
    test::pumpUntil([&] { return !requests->loading(); });
    ASSERT_EQ(requests->requests().size(), 1);
    const PendingJoinRequest cys = requests->requests().first();

    // The approval is answered only once a read still listing the knock has been made.
    backend->holdAnswers("POST", QStringLiteral("/api/v1/call-invites/join-requests/"));
    QCoro::Task<void> firstAdmit = requests->admit(cys);
    QCoro::Task<void> secondAdmit = requests->admit(cys);
    test::pumpUntil([&] { return backend->heldCount() == 1; });
    test::drainEvents();
    EXPECT_EQ(approvals(), 1);
    backend->releaseHeld();
    backend->stopHolding();
    test::waitForTask(std::move(firstAdmit));
    test::waitForTask(std::move(secondAdmit));
    EXPECT_TRUE(requests->requests().isEmpty());
    EXPECT_EQ(gone, QStringList{cys.id});

    // A pending event for it arriving late is ignored too.
    deliver(Json{{"id", cys.id.toStdString()}, {"user_name", "Cy"}});
    EXPECT_TRUE(requests->requests().isEmpty());
    const QList<CallGuest> guests = test::waitForTask(people.callGuests(QStringLiteral("c1")));
    ASSERT_EQ(guests.size(), 1);
    EXPECT_EQ(guests[0].identity(), QStringLiteral("guest:") + cys.id);
}

TEST_F(CallJoinRequestsTest, AReadStillListingAnAdmittedKnockDoesNotBringItBack)
{
    knock("Cy");
    make();
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::invite);
    test::pumpUntil([&] { return !requests->loading(); });
    const PendingJoinRequest cys = requests->requests().first();
    // The backend takes the approval but a read racing it still lists the knock.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/call-invites/join-requests/") + cys.id + QStringLiteral("/approve"),
                           devbackend::ScriptedAnswer::json(200, Json{{"ok", true}}));
    test::waitForTask(requests->admit(cys));
    EXPECT_TRUE(requests->requests().isEmpty());
    requests->setFollowing(QStringLiteral("c1"), false, JoinRequestSource::invite);
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::invite);
    test::pumpUntil([&] { return !requests->loading(); });
    EXPECT_TRUE(requests->requests().isEmpty()) << "answered here: kept out of the list";
}

TEST_F(CallJoinRequestsTest, SwitchingTheSourceStartsOverAndAnnouncesAgain)
{
    knock("Cy");
    make();
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::meeting);
    test::pumpUntil([&] { return !requests->loading(); });
    ASSERT_EQ(requests->requests().size(), 1) << "the meeting read answers {requests: [...]}";
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::invite);
    EXPECT_EQ(gone.size(), 1) << "the list empties";
    EXPECT_TRUE(requests->requests().isEmpty());
    test::pumpUntil([&] { return !requests->loading(); });
    EXPECT_EQ(requests->requests().size(), 1);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Cy"), QStringLiteral("Cy")}));

    // A read that fails keeps the last list.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/call-invites/sessions/c1/join-requests"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    requests->setFollowing(QStringLiteral("c1"), false, JoinRequestSource::invite);
    requests->setFollowing(QStringLiteral("c1"), true, JoinRequestSource::invite);
    test::pumpUntil([&] { return !requests->loading(); });
    EXPECT_EQ(requests->requests().size(), 1);
}

TEST_F(CallJoinRequestsTest, InvitesAndGuestsReadTheirRules)
{
    const CreateCallInvitesResult invited = test::waitForTask(
        people.createCallInvites(QStringLiteral("c1"), {QStringLiteral("eve@example.com"), QStringLiteral("nope")}));
    EXPECT_EQ(invited.failed, QStringList{QStringLiteral("nope")});
    ASSERT_EQ(invited.links.size(), 1);
    EXPECT_TRUE(invited.links[0].url.contains(QStringLiteral("/meet/c1")));
    EXPECT_TRUE(test::waitForTask(people.callGuests(QStringLiteral("unknown"))).isEmpty()) << "404 reads as none";
    const CallPeopleClient outsider([this]() -> std::optional<QString> { return cy.accessToken; });
    EXPECT_TRUE(test::waitForTask(outsider.pendingJoinRequests(QStringLiteral("c1"), JoinRequestSource::invite)).isEmpty())
        << "403 reads as none";
    EXPECT_THROW(test::waitForTask(people.callGuests(QStringLiteral(".."))), BackendApiException);
}

TEST(CallPeopleRecords, RepliesReadTheirRules)
{
    const CreateCallInvitesResult result
        = CreateCallInvitesResult::fromReply(Json{{"failed", Json::array({"a@x", 3})}, {"links", Json::array({Json{{"url", nullptr}}})}});
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("a@x")});
    ASSERT_EQ(result.links.size(), 1);
    EXPECT_TRUE(result.links[0].url.isEmpty());
    EXPECT_TRUE(CreateCallInvitesResult::fromReply(Json("text")).links.isEmpty());
    EXPECT_THROW(CreateCallInvitesResult::fromReply(Json{{"sent", "x"}}), std::invalid_argument);

    EXPECT_FALSE(CallGuest::fromJson(Json{{"request_id", ""}, {"name", "A"}}));
    EXPECT_EQ(CallGuest::fromJson(Json{{"request_id", "r"}, {"name", ""}})->name, QStringLiteral("Guest"));

    EXPECT_EQ(PendingJoinRequest::fromJson(Json{{"id", "k"}}).userName, QStringLiteral("Guest"));
    EXPECT_EQ(PendingJoinRequest::fromJson(Json{{"id", "k"}, {"user_name", ""}}).userName, QString());
    EXPECT_THROW(PendingJoinRequest::fromJson(Json{{"id", 4}}), std::invalid_argument);
    const Json row = {{"id", "k"}, {"user_name", "Cy"}};
    EXPECT_EQ(pendingJoinRequestsOf(Json{{"requests", Json::array({row})}}), pendingJoinRequestsOf(Json::array({row})));
    EXPECT_TRUE(pendingJoinRequestsOf(Json("text")).isEmpty());
    EXPECT_EQ(PendingJoinRequest::fromJson(row).toString(), QStringLiteral("PendingJoinRequest(k, Cy, pending)"));
}

} // namespace
} // namespace tolvik
