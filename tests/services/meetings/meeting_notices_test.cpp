#include "services/meetings/meeting_notices.h"

#include "services/meetings/meeting_capture_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/recording_capture_host.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

const Instant kNoticesNow = *parseIsoStrict(u"2030-03-04T09:00:00Z");

QList<QPair<QString, QString>> noticeRooms(int count)
{
    QList<QPair<QString, QString>> rooms;
    for (int i = 1; i <= count; ++i)
        rooms.append({QStringLiteral("room%1").arg(i), QStringLiteral("Room %1").arg(i)});
    return rooms;
}

} // namespace

class MeetingNoticesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone::utc());
        MeetingCaptureQueueParts parts;
        parts.clock = &clock;
        parts.scheduler = &clock;
        parts.callHost = host.caller();
        service = std::make_unique<MeetingCaptureService>(std::move(parts));
        service->onOpenRoom = [this](const QString& room, const std::optional<QString>& thread) {
            openedRooms.append(room + QLatin1Char('/') + thread.value_or(QString()));
        };
        host.answers.insert(QStringLiteral("startOffered"), Json(true));
        MeetingNotices::Parts noticeParts;
        noticeParts.service = service.get();
        noticeParts.clock = &clock;
        noticeParts.invokeHost = [this](QString method, Json arguments) -> QCoro::Task<void> {
            sent.append(test::RecordingCaptureHost::Call{method, arguments});
            co_return;
        };
        noticeParts.appActive = [] { return true; };
        noticeParts.showApp = [this] { ++shownApp; };
        notices = std::make_unique<MeetingNotices>(std::move(noticeParts));
    }
    void TearDown() override
    {
        notices.reset();
        service.reset();
        setLocalTimeZoneForTesting(QTimeZone());
    }

    void attach(int teams = 2, int rooms = 3)
    {
        NoticeLookups lookups;
        lookups.workspaceName = [](const QString& id) -> std::optional<QString> {
            return id == u"w1" ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
        };
        lookups.workspaces = [teams](const QStringList&) {
            QList<QPair<QString, QString>> choices;
            if (teams > 1)
                choices = {{QStringLiteral("w1"), QStringLiteral("Acme")}, {QStringLiteral("w2"), QStringLiteral("Beta")}};
            return choices;
        };
        lookups.rooms = [rooms](const QString&) { return noticeRooms(rooms); };
        lookups.roomName = [](const QString& id) -> std::optional<QString> {
            return id.startsWith(u"room") ? std::optional<QString>(QStringLiteral("Room ") + id.mid(4)) : std::nullopt;
        };
        notices->attach(std::move(lookups));
    }
    void offer(const char* id = "o1")
    {
        test::waitForTask(service->handleNativeCall(
            QStringLiteral("captureDetected"),
            Json{{"offerId", id}, {"appName", "Zoom"}, {"neverRecordKey", "us.zoom.xos"}}));
    }
    Json host_(const char* method, Json arguments)
    {
        return test::waitForTask(notices->handleNativeCall(QString::fromUtf8(method), std::move(arguments)));
    }
    QList<Json> sentTo(const char* method) const
    {
        QList<Json> found;
        for (const auto& call : sent) {
            if (call.method == QLatin1String(method))
                found.append(call.arguments);
        }
        return found;
    }
    LiveCapture live(const char* id, std::optional<Instant> connectedAt = kNoticesNow)
    {
        LiveCapture capture;
        capture.recordingId = QString::fromUtf8(id);
        capture.title = QStringLiteral("Zoom \u00b7 Mar 4, 9:00 am");
        capture.connectedAt = connectedAt;
        return capture;
    }

    test::FakeClock clock{kNoticesNow};
    test::RecordingCaptureHost host;
    std::unique_ptr<MeetingCaptureService> service;
    std::unique_ptr<MeetingNotices> notices;
    QList<test::RecordingCaptureHost::Call> sent;
    QStringList openedRooms;
    int shownApp = 0;
};

TEST_F(MeetingNoticesTest, NothingIsSentBeforeAttachAndAnUnchangedRefreshSendsNothing)
{
    offer();
    notices->refresh();
    EXPECT_TRUE(sent.isEmpty());

    attach();
    ASSERT_EQ(sentTo("showCard").size(), 1);
    EXPECT_EQ(sentTo("setRecording").size(), 1);
    const qsizetype before = sent.size();
    notices->refresh();
    notices->refresh();
    EXPECT_EQ(sent.size(), before);

    const Json card = sentTo("showCard")[0];
    EXPECT_EQ(card.dump(),
              R"({"id":"offer:o1","title":"Record this Zoom call?","body":"Notes go to a new room.","link":"Change",)"
              R"("picks":[],"actions":[{"id":"notNow","label":"Not now","primary":false},)"
              R"({"id":"record","label":"Record","primary":true}]})");
    EXPECT_EQ(sentTo("setRecording")[0].dump(),
              R"({"recording":false,"title":null,"startedAtMs":null,"homeShown":false})");
}

TEST_F(MeetingNoticesTest, TheExpandedOfferPicksWorkspaceAndRoomAndOffersToNeverRecord)
{
    attach(2, 16);
    offer();
    service->offers().chooseOfferWorkspace(QStringLiteral("w1"));
    service->offers().chooseOfferRoom(QStringLiteral("room16"));
    EXPECT_EQ(notices->shownCard()->body, QStringLiteral("Notes go to Room 16 in Acme."));

    host_("cardAction", Json{{"cardId", "offer:o1"}, {"action", "link"}});
    const MeetingCard card = *notices->shownCard();
    EXPECT_EQ(card.body, QStringLiteral("Pick where the notes go."));
    EXPECT_FALSE(card.link);
    ASSERT_EQ(card.picks.size(), 2);
    EXPECT_EQ(card.picks[0].key, QStringLiteral("workspace"));
    EXPECT_TRUE(card.picks[0].options[0].checked);
    const QList<CardOption>& rooms = card.picks[1].options;
    ASSERT_EQ(rooms.size(), 17);
    EXPECT_EQ(rooms.first(), (CardOption{QString(), QStringLiteral("New room"), true}));
    EXPECT_TRUE(std::none_of(rooms.begin() + 1, rooms.end(), [](const CardOption& o) { return o.checked; }));
    EXPECT_EQ(rooms.last(), (CardOption{QStringLiteral("__more"), QStringLiteral("More rooms\u2026"), false}));
    ASSERT_TRUE(card.aside);
    EXPECT_EQ(card.aside->label, QStringLiteral("Never record Zoom"));

    // A pick changes the offer and the card stays expanded; "More rooms…" asks the window.
    int roomChoices = 0;
    service->offers().onPickOfferRoom = [&] { ++roomChoices; };
    host_("cardPick", Json{{"cardId", "offer:o1"}, {"pick", "room"}, {"option", "room2"}});
    EXPECT_EQ(service->offers().offer()->roomId, QStringLiteral("room2"));
    EXPECT_TRUE(notices->shownCard()->picks[1].options[2].checked);
    host_("cardPick", Json{{"cardId", "offer:o1"}, {"pick", "room"}, {"option", "__more"}});
    EXPECT_EQ(roomChoices, 1);
    EXPECT_EQ(shownApp, 1);
    host_("cardPick", Json{{"cardId", "offer:o1"}, {"pick", "room"}, {"option", ""}});
    EXPECT_FALSE(service->offers().offer()->roomId);
    host_("cardPick", Json{{"cardId", "offer:o1"}, {"pick", "room"}});
    EXPECT_FALSE(service->offers().offer()->roomId);
}

TEST_F(MeetingNoticesTest, RoomOptionsKeepFifteenRoomsAndCheckOnlyAShownRoom)
{
    const struct
    {
        int rooms;
        std::optional<QString> chosen;
        qsizetype size;
        qsizetype checkedAt;
    } cases[] = {{3, std::nullopt, 4, 0}, {3, QStringLiteral("room2"), 4, 2},
                 {15, QStringLiteral("room15"), 16, 15}, {16, QStringLiteral("room16"), 17, 0},
                 {16, QStringLiteral("room1"), 17, 1}};
    for (const auto& item : cases) {
        const QList<CardOption> options = MeetingNotices::offerRoomOptions(noticeRooms(item.rooms), item.chosen);
        ASSERT_EQ(options.size(), item.size) << item.rooms;
        for (qsizetype i = 0; i < options.size(); ++i)
            EXPECT_EQ(options[i].checked, i == item.checkedAt) << item.rooms << " " << i;
        EXPECT_EQ(options.last().id == MeetingNotices::kMoreRoomsId, item.rooms > 15);
    }
}

TEST_F(MeetingNoticesTest, ACalendarOfferOrOneTeamOffersNoChoices)
{
    MeetingNotices::OfferCardInput input;
    input.offer.offerId = QStringLiteral("o1");
    input.offer.appName = QStringLiteral("Zoom");
    input.offer.neverRecordKey = QStringLiteral("us.zoom.xos");
    input.offer.calendar = true;
    input.workspaces = {CardOption{QStringLiteral("w1"), QStringLiteral("Acme"), true}};
    input.rooms = MeetingNotices::offerRoomOptions(noticeRooms(2), std::nullopt);
    input.expanded = true;
    MeetingCard card = MeetingNotices::offerCard(input);
    EXPECT_FALSE(card.link);
    EXPECT_TRUE(card.picks.isEmpty());
    EXPECT_FALSE(card.aside);
    EXPECT_EQ(card.body, QStringLiteral("From your calendar. Notes go to its room."));
    input.roomName = QStringLiteral("Design");
    EXPECT_EQ(MeetingNotices::offerCard(input).body, QStringLiteral("From your calendar. Notes go to Design."));

    // One team: no workspace pick and no workspace name, but the room can still change.
    attach(1, 2);
    service->activeWorkspaceId = [] { return std::optional<QString>(QStringLiteral("w1")); };
    service->offers().chooseOfferWorkspace(QStringLiteral("w1")); // no offer yet: nothing happens
    offer();
    card = *notices->shownCard();
    EXPECT_EQ(card.body, QStringLiteral("Notes go to a new room."));
    host_("cardAction", Json{{"cardId", "offer:o1"}, {"action", "link"}});
    ASSERT_EQ(notices->shownCard()->picks.size(), 1);
    EXPECT_EQ(notices->shownCard()->picks[0].key, QStringLiteral("room"));
}

TEST_F(MeetingNoticesTest, TheOfferCardClosesIntoThePillOnlyWhenTheCallIsRecorded)
{
    attach();
    offer();
    service->setLiveCapture(live("r1"));
    ASSERT_EQ(sentTo("closeCard").size(), 1);
    EXPECT_EQ(sentTo("closeCard")[0], (Json{{"cardId", "offer:o1"}, {"intoPill", true}}));
    EXPECT_EQ(sentTo("setRecording").last(),
              (Json{{"recording", true}, {"title", "Zoom \u00b7 Mar 4, 9:00 am"}, {"startedAtMs", double(kNoticesNow.millis())},
                    {"homeShown", false}}));
    notices->setHomeShown(true);
    EXPECT_EQ(sentTo("setRecording").last()["homeShown"], true);

    service->setLiveCapture(std::nullopt);
    offer("o2");
    host_("cardAction", Json{{"cardId", "offer:o2"}, {"action", "notNow"}});
    EXPECT_EQ(sentTo("closeCard").last(), (Json{{"cardId", "offer:o2"}, {"intoPill", false}}));
    ASSERT_EQ(host.callsTo(QStringLiteral("dismissOffer")).size(), 1);
    EXPECT_FALSE(service->offers().offer());

    // "Record" closes into the pill and starts it; a host close of another card still dismisses.
    offer("o3");
    host_("cardAction", Json{{"cardId", "offer:o3"}, {"action", "record"}});
    EXPECT_EQ(sentTo("closeCard").last(), (Json{{"cardId", "offer:o3"}, {"intoPill", true}}));
    EXPECT_EQ(host.callsTo(QStringLiteral("startOffered")).size(), 1);
    offer("o4");
    host_("cardClosed", Json{{"cardId", "offer:elsewhere"}});
    EXPECT_FALSE(service->offers().offer());
    EXPECT_EQ(host.callsTo(QStringLiteral("dismissOffer")).size(), 2);
    // The dismissal's refresh then closes the o4 card itself.
    EXPECT_EQ(sentTo("closeCard").last(), (Json{{"cardId", "offer:o4"}, {"intoPill", false}}));
}

TEST_F(MeetingNoticesTest, TheReminderCardTellsWhenItStartedAndClosesInItsWindow)
{
    CalendarMeetingItem meeting;
    meeting.id = QStringLiteral("m1");
    meeting.title = QStringLiteral("  ");
    meeting.startAt = kNoticesNow.plusMillis(-600'000);
    MeetingCard card = MeetingNotices::upcomingCard(meeting, kNoticesNow);
    EXPECT_EQ(card.title, QStringLiteral("Meeting"));
    EXPECT_TRUE(card.body.startsWith(QStringLiteral("Started at ")));
    EXPECT_TRUE(card.body.endsWith(QStringLiteral(" \u00b7 Alpha")));
    EXPECT_EQ(card.closeAfterMs, 1000);
    EXPECT_EQ(card.toMap()["closeAfterSeconds"], 1.0);

    meeting.startAt = kNoticesNow.plusMillis(30'500);
    card = MeetingNotices::upcomingCard(meeting, kNoticesNow);
    EXPECT_TRUE(card.body.startsWith(QStringLiteral("Starts at ")));
    EXPECT_EQ(card.toMap()["closeAfterSeconds"], 630.5);
    EXPECT_EQ(card.toMap()["aside"], (Json{{"id", "open"}, {"label", "Open notes"}, {"primary", false}}));

    // Shown from the service's reminder, and dismissed by the host's close.
    meeting.externalLink = QStringLiteral("https://meet.google.com/abc-defg-hij");
    meeting.peopleCount = 2;
    attach();
    service->setAvailable(true);
    service->reminders().setStartCardAvailable(true);
    service->reminders().setUpcomingMeetings({meeting});
    ASSERT_TRUE(notices->shownCard());
    EXPECT_EQ(notices->shownCard()->id, QStringLiteral("upcoming:m1"));
    host_("cardClosed", Json{{"cardId", "upcoming:m1"}});
    EXPECT_FALSE(service->reminders().reminded());
    EXPECT_FALSE(notices->shownCard());
}

TEST_F(MeetingNoticesTest, EndedTeamAndRefusedCardsAndTheirOpenActions)
{
    attach();
    LiveCapture call = live("r1", kNoticesNow.plusMillis(-30'000));
    Q_EMIT service->recordingEnded(call); // no room: no card
    EXPECT_TRUE(sentTo("showCard").isEmpty());
    call.roomId = QStringLiteral("room1");
    call.threadId = QStringLiteral("t1");
    Q_EMIT service->recordingEnded(call);
    ASSERT_TRUE(notices->shownCard());
    EXPECT_EQ(notices->shownCard()->title, QStringLiteral("Zoom \u00b7 Mar 4, 9:00 am ended"));
    EXPECT_EQ(notices->shownCard()->body, QStringLiteral("1 min. Wendo is writing the notes."));
    EXPECT_EQ(notices->shownCard()->closeAfterMs, 8000);
    EXPECT_EQ(MeetingNotices::endedCard(call, 185'000).body, QStringLiteral("3 min. Wendo is writing the notes."));
    host_("cardAction", Json{{"cardId", "ended:r1"}, {"action", "open"}});
    EXPECT_EQ(openedRooms, QStringList{QStringLiteral("room1/t1")});
    EXPECT_EQ(shownApp, 1);

    // A teammate's recording is told once per recording.
    LiveCapture joined = live("r2");
    joined.recordingBy = QStringLiteral(" Bob ");
    service->setLiveCapture(joined);
    ASSERT_TRUE(notices->shownCard());
    EXPECT_EQ(notices->shownCard()->title, QStringLiteral("Recording with Bob"));
    const qsizetype shows = sentTo("showCard").size();
    joined.title = QStringLiteral("Standup");
    service->setLiveCapture(joined);
    EXPECT_EQ(sentTo("showCard").size(), shows);
    EXPECT_EQ(MeetingNotices::teamCard(live("r3")).title, QStringLiteral("Recording with your team"));

    LiveCapture unnamed = live("r3");
    unnamed.recordingBy = QString();
    EXPECT_EQ(MeetingNotices::teamCard(unnamed).body, QStringLiteral("Zoom \u00b7 Mar 4, 9:00 am \u00b7 notes go to its room."));
    EXPECT_EQ(MeetingNotices::stopRefusedCard(unnamed).body,
              QStringLiteral("Zoom \u00b7 Mar 4, 9:00 am stopped here. Teammates may still be recording."));
}

TEST_F(MeetingNoticesTest, HostCallsAnswerAsAgreed)
{
    attach();
    EXPECT_EQ(host_("quitRequested", Json()), Json(true));
    EXPECT_EQ(host_("cardAction", Json{{"action", "record"}}), Json());
    EXPECT_EQ(host_("somethingElse", Json::array()), Json());
    host_("pillClicked", Json{{"appActive", "yes"}});
    EXPECT_TRUE(host.callsTo(QStringLiteral("startOffered")).isEmpty());

    // The pill's stop ends the call's recording through the host, whatever screen shows.
    service->setLiveCapture(live("r1"));
    EXPECT_TRUE(host.callsTo(QStringLiteral("stopSession")).isEmpty());
    EXPECT_EQ(host_("pillStopClicked", Json::object()), Json());
    EXPECT_TRUE(test::pumpUntil([this] { return !host.callsTo(QStringLiteral("stopSession")).isEmpty(); }));
}

} // namespace tolvik
