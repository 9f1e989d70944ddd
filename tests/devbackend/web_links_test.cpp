#include "store.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// The links the stand-in makes start with its web base (the app's WEB_BASE_URL: its own address
// unless set), so the app takes a meeting's or a booking page's link for its own.
TEST(WebLinksTest, MeetingAndBookingLinksStartWithTheWebBase)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-web-links"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const QString base = server->baseUrl().toString();
    const auto rooms = server->store().roomsOfUser(seeded.demoUserId);
    ASSERT_FALSE(rooms.isEmpty());

    const HttpResult meeting = http.postJson(QStringLiteral("/api/v1/scheduled-calls/"),
                                             Json{{"chat_room_id", devbackend::toStd(rooms.first().id)},
                                                  {"title", "Planning"},
                                                  {"scheduled_start_at", "2027-01-04T10:00:00Z"}},
                                             token);
    ASSERT_EQ(meeting.status, 201) << meeting.body.toStdString();
    EXPECT_TRUE(QString::fromStdString(meeting.json().value("meeting_link", std::string())).startsWith(base + QStringLiteral("/meet/")))
        << meeting.body.toStdString();

    const HttpResult booking = http.get(QStringLiteral("/api/v1/booking-page"), token);
    ASSERT_EQ(booking.status, 200);
    EXPECT_TRUE(QString::fromStdString(booking.json().value("url", std::string())).startsWith(base + QStringLiteral("/book/")))
        << booking.body.toStdString();
}

TEST(WebLinksTest, ASetWebBaseLeadsTheLinks)
{
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.webBaseUrl = QStringLiteral("https://app.example.test/");
    DevBackendFixture server(settings);
    const auto account = server.createAccount(QStringLiteral("web-links@example.com"));
    HttpProbe http(server.baseUrl());
    const HttpResult booking = http.get(QStringLiteral("/api/v1/booking-page"), account.accessToken);
    ASSERT_EQ(booking.status, 200);
    EXPECT_EQ(booking.json().value("url", std::string()), "https://app.example.test/book/web-links");
}

} // namespace
} // namespace tolvik::test
