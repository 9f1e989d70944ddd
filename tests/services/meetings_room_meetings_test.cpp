#include "services/meetings/scheduled_call_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include "store.h"

#include <gtest/gtest.h>

namespace tolvik {

class RoomMeetingsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ada.userId, {ada.userId});
        test::showProcessTokens([this]() -> std::optional<QString> {
            return signedIn ? std::optional<QString>(ada.accessToken) : std::nullopt;
        });
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    QList<ScheduledCall> load() { return test::waitForTask(ScheduledCallService(BackendJsonClient(process_sign_in::tokenSource())).getScheduledCallsForRoom(roomId)); }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    QString roomId;
    bool signedIn = true;
};

TEST_F(RoomMeetingsServiceTest, UpcomingMeetingsOfTheRoomEmptySignedOutAndAFailedRequestIsAnError)
{
    const Json meetings = Json::array({
        {{"id", "m1"}, {"chat_room_id", roomId.toStdString()}, {"title", "Sync"}, {"status", "scheduled"},
         {"scheduled_start_at", "2024-05-01T10:00:00Z"}, {"invited_emails", Json::array({"x@example.com"})}},
        {{"id", "m2"}, {"title", "Done"}, {"status", "completed"}, {"scheduled_start_at", "2024-05-01T09:00:00Z"}},
        {{"id", "m3"}, {"title", "Broken"}, {"status", "started"}, {"scheduled_start_at", "not a time"}},
        {{"id", "m4"}, {"chat_room_id", roomId.toStdString()}, {"title", "Live"}, {"status", "started"},
         {"scheduled_start_at", "2024-05-01T09:30:00Z"}, {"updated_at", "2024-05-01T09:59:00Z"}},
    });
    backend->store().setMeta(QStringLiteral("room_meetings:") + roomId, QString::fromStdString(meetings.dump()));

    const QList<ScheduledCall> loaded = load();
    ASSERT_EQ(loaded.size(), 2) << "completed left out by the backend, the unreadable one skipped";
    EXPECT_EQ(loaded[0].id, QStringLiteral("m1"));
    EXPECT_EQ(loaded[0].status, ScheduledCallStatus::scheduled);
    EXPECT_EQ(loaded[0].scheduledStart, Instant::fromSeconds(1714557600));
    EXPECT_EQ(loaded[0].invitedEmailCount, 1);
    EXPECT_EQ(loaded[1].status, ScheduledCallStatus::started);
    EXPECT_EQ(meetingHideAt(loaded[1]), Instant::fromSeconds(1714557600));
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/"), "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().queryValue(QStringLiteral("chat_room_id")), roomId);
    EXPECT_EQ(sent.first().queryValue(QStringLiteral("upcoming_only")), QStringLiteral("true"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/scheduled-calls/"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_THROW(load(), BackendApiException) << "a refusal is not an empty room";
    signedIn = false;
    EXPECT_TRUE(load().isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/"), "GET").size(), 2) << "nothing sent signed out";
}

} // namespace tolvik
