#include "widgets/calls/call_row.h"

#include "utils/format/clock_format.h"
#include "utils/time/iso_time.h"
#include "widgets/calls/meeting_row_summary.h"
#include "widgets/calls/meeting_date_badge.h"
#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/panels/panel_route.h"
#include "widgets/common/overlay_host.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tolvik {
namespace {

const Instant kCallCardNow = Instant::fromSeconds(1767225600); // 2026-01-01T00:00:00Z

CallRowInputs callCard(Json metadata, const char* sender = "ada")
{
    CallRowInputs in;
    in.message.id = QStringLiteral("m1");
    in.message.senderId = QString::fromLatin1(sender);
    in.message.messageType = MessageType::call;
    in.message.roomId = QStringLiteral("room-a");
    in.message.metadata = std::move(metadata);
    in.participants = {ChatParticipant{}, ChatParticipant{}, ChatParticipant{}, ChatParticipant{}};
    const char* people[][2] = {{"ada", "Ada Lovelace"}, {"bo", "Bo Berg"}, {"cy", "Cy Young"}, {"me", "Mia Moss"}};
    for (int i = 0; i < 4; ++i) {
        in.participants[i].id = QString::fromLatin1(people[i][0]);
        in.participants[i].name = QString::fromLatin1(people[i][1]);
    }
    in.viewerId = QStringLiteral("me");
    in.now = kCallCardNow;
    return in;
}

CallRowLive callCardLive(QStringList others, std::optional<Instant> startedAt = std::nullopt)
{
    CallRowLive live;
    live.sessionId = QStringLiteral("s1");
    live.ended = false;
    live.active = true;
    live.others = std::move(others);
    live.startedAt = startedAt;
    return live;
}

TEST(CallRowStatusLine, ShowsEachStateItsWay)
{
    struct Case
    {
        const char* name;
        CallRowInputs in;
        CallRowState state;
        QStringList meta;
        QString ring;
    };
    CallRowInputs ended = callCard(Json{{"call_status", "completed"}, {"joined_ids", {"bo", "cy"}}, {"analysis_status", "no_audio"}});
    ended.message.callDuration = std::chrono::seconds(3725);
    CallRowInputs noAnswer = callCard(Json{{"call_status", "completed"}});
    CallRowInputs missed = callCard(Json{{"call_status", "completed"}, {"invitee_ids", {"me"}}, {"joined_ids", {"bo"}}});
    missed.message.callDuration = std::chrono::seconds(40);
    CallRowInputs live = callCard(Json::object());
    live.live = callCardLive({"bo", "_seed_0"}, kCallCardNow.plusMillis(-65000));
    CallRowInputs joined = live;
    joined.inThisCall = true;
    CallRowInputs recording =
        callCard(Json{{"kind", "meeting"}, {"meeting_status", "started"}, {"call_source", "device"}, {"capture_app", "upload"}});
    CallRowInputs notes = callCard(Json{{"call_status", "completed"}, {"analysis_status", "running"}});
    CallRowInputs ringing = callCard(Json{{"invitee_ids", {"me"}}});
    ringing.live = callCardLive({"ada"});
    ringing.live->status = QStringLiteral("ringing");
    ringing.live->active = false;
    CallRowInputs declined = callCard(Json{{"call_status", "declined"}, {"invitee_ids", {"me"}}});

    const std::vector<Case> cases{
        {"ended with length, faces and a note", ended, CallRowState::ended,
         {"1 h 2 min · Nothing was heard", "Bo, Cy"}, "idle"},
        {"ended without length", noAnswer, CallRowState::ended, {"No answer"}, "idle"},
        {"missed with length and faces", missed, CallRowState::missed, {"You missed this", "40 sec  Bo"}, "idle"},
        {"live: the clock, placeholders never shown", live, CallRowState::live, {"Live  1:05", "Bo"}, "live"},
        {"joined on this device", joined, CallRowState::joined, {"You're in  1:05", "Bo"}, "live"},
        {"a device recording from an upload", recording, CallRowState::live, {"Recording · Meeting"}, "live"},
        {"writing notes", notes, CallRowState::writingNotes, {"No answer"}, "working"},
        {"ringing here", ringing, CallRowState::ringing, {"Ringing", "from Ada"}, "ringing"},
        {"declined by the viewer", declined, CallRowState::declined, {"Declined", "by you"}, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callRowStateOf(c.in), c.state);
        const ThreadRowInputs row = callRowThreadInputs(c.in);
        EXPECT_EQ(row.meta, c.meta);
        ASSERT_TRUE(row.ring && std::holds_alternative<ThreadRowState>(*row.ring));
        EXPECT_EQ(std::get<ThreadRowState>(*row.ring).state, c.ring);
    }
    EXPECT_EQ(callRowThreadInputs(notes).chip, (ThreadRowChip{"Writing notes", "running"}));
    EXPECT_EQ(callRowThreadInputs(missed).kind, ThreadRowKind::callMissed);
}

TEST(CallRowStatusLine, AnUndecidedSessionRingsUntilItsStateIsKnown)
{
    CallRowInputs in = callCard(Json{{"invitee_ids", {"me"}}});
    in.live = CallRowLive{};
    in.live->sessionId = QStringLiteral("s1");
    EXPECT_EQ(callRowStateOf(in), CallRowState::ringing);
    in.live->ended = true;
    EXPECT_EQ(callRowStateOf(in), CallRowState::ended);
}

TEST(CallRowTitle, ADirectCallByTheViewerToSomeoneUnnamed)
{
    CallRowInputs in = callCard(Json{{"call_status", "completed"}}, "me");
    ChatRoom room;
    room.id = QStringLiteral("room-a");
    room.type = ChatRoomType::direct;
    room.participantIds = {QStringLiteral("me"), QStringLiteral("zed")};
    in.room = room;
    EXPECT_EQ(callRowThreadInputs(in).title, QStringLiteral("Call started by you"));
}

TEST(CallRoomOf, TheCardRoomThenTheMessageRoom)
{
    ChatMessage message;
    EXPECT_FALSE(callRoomOf(std::nullopt, message));
    message.roomId = QStringLiteral("backend-room");
    EXPECT_EQ(callRoomOf(std::nullopt, message), QStringLiteral("backend-room"));
    ChatRoom room;
    room.id = QStringLiteral("card-room");
    EXPECT_EQ(callRoomOf(room, message), QStringLiteral("card-room"));

    message.roomId.reset();
    message.metadata = Json{{"invitee_ids", {"bo", "me"}}, {"joined_ids", {"me", "cy"}}};
    const ChatRoom placeholder = callPlaceholderRoom(message, QStringLiteral("s1"), QStringLiteral("me"), kCallCardNow);
    EXPECT_EQ(placeholder.id, QStringLiteral("call_s1"));
    EXPECT_EQ(placeholder.type, ChatRoomType::group);
    EXPECT_EQ(placeholder.participantIds, (QStringList{"bo", "me", "cy"}));
    EXPECT_EQ(placeholder.createdBy, QStringLiteral("me"));
}

TEST(FormatClock, MinutesUnderAnHourHoursFromAnHour)
{
    const std::vector<std::pair<qint64, QString>> cases{
        {0, "0:00"}, {5, "0:05"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-4, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatClock(seconds), text) << seconds;
}

TEST(CallRow, DrawsAgainForNewInputs)
{
    CallRow card(callCard(Json::object()));
    QList<CallRowState> shown;
    QObject::connect(&card, &CallRow::built, &card, [&](CallRowState state) { shown.append(state); });
    CallRowInputs next = card.inputs();
    next.live = callCardLive({"bo"});
    card.setInputs(next);
    EXPECT_EQ(shown, QList<CallRowState>{CallRowState::live});
    EXPECT_EQ(card.row()->parentWidget(), &card);
    EXPECT_EQ(card.findChildren<ThreadRow*>().size(), 1);
}


TEST(CallRow, DrawsItsControlAndTellsItsPress)
{
    CallRowInputs in = callCard(Json::object());
    in.live = callCardLive({"bo", "cy"});
    in.choice.groupRule = true;
    CallRow card(in);
    auto* press = card.findChild<SmallButton*>(QStringLiteral("call-row-action"));
    ASSERT_NE(press, nullptr);
    QList<CallRowActionKind> pressed;
    QObject::connect(&card, &CallRow::actionRequested, &card, [&](CallRowActionKind kind) { pressed.append(kind); });
    Q_EMIT press->tapped();
    EXPECT_EQ(pressed, QList<CallRowActionKind>{CallRowActionKind::join});

    // A host that does not carry out joins shows no control.
    in.choice.offered = {CallRowActionKind::backToCall};
    card.setInputs(in);
    EXPECT_EQ(card.findChild<SmallButton*>(QStringLiteral("call-row-action")), nullptr);
    EXPECT_EQ(card.control().kind, CallRowActionKind::none);
}

ChatRoom callCardRoom(ChatRoomType type)
{
    ChatRoom room;
    room.id = QStringLiteral("room-a");
    room.type = type;
    room.participantIds = {QStringLiteral("ada"), QStringLiteral("me")};
    return room;
}

TEST(CallRowControl, ChoosesOneControlByState)
{
    CallRowInputs ringing = callCard(Json{{"invitee_ids", {"me"}}});
    ringing.live = callCardLive({"ada"});
    ringing.live->status = QStringLiteral("ringing");
    ringing.live->active = false;
    CallRowChoice here;
    here.ringsHere = true;
    CallRowChoice answering = here;
    answering.answering = true;
    CallRowInputs group = callCard(Json::object());
    group.live = callCardLive({"bo", "cy"});
    CallRowChoice groupRule;
    groupRule.groupRule = true;
    CallRowChoice busyGroup = groupRule;
    busyGroup.busyInCall = true;
    CallRowInputs joined = group;
    joined.live->viewerIn = true;
    CallRowChoice minimised;
    minimised.holdsThisCall = true;
    minimised.busyInCall = true;
    CallRowInputs declined = callCard(Json{{"call_status", "declined"}, {"invitee_ids", {"me"}}});
    declined.room = callCardRoom(ChatRoomType::direct);
    CallRowInputs missed = callCard(Json{{"call_status", "completed"}, {"invitee_ids", {"me"}}});
    missed.room = declined.room;
    const Instant later = kCallCardNow.plusMillis(3600000);
    const std::string start = formatWireTime(later).toStdString();
    CallRowInputs zoom = callCard(Json{{"kind", "meeting"}, {"scheduled_call_id", "sc1"}, {"scheduled_start_at", start},
                                       {"external_link", "https://zoom.us/j/1"}, {"service", "zoom"}});
    CallRowInputs ownMeeting = callCard(Json{{"kind", "meeting"}, {"scheduled_call_id", "sc1"}, {"scheduled_start_at", start}}, "me");
    CallRowChoice busy;
    busy.busyInCall = true;
    CallRowChoice joining;
    joining.joining = true;

    struct Case
    {
        const char* name;
        CallRowInputs in;
        CallRowChoice choice;
        CallRowActionKind kind;
        QString label;
        bool busy;
    };
    const std::vector<Case> cases{
        {"a ring another device presents", ringing, CallRowChoice{}, CallRowActionKind::none, "", false},
        {"a ring this device presents", ringing, here, CallRowActionKind::answer, "Join", false},
        {"while answering", ringing, answering, CallRowActionKind::answer, "Joining...", true},
        {"a live group call", group, groupRule, CallRowActionKind::join, "Join", false},
        {"a live group call while in another call", group, busyGroup, CallRowActionKind::none, "", false},
        {"a live 1:1 call", group, CallRowChoice{}, CallRowActionKind::none, "", false},
        {"joined and minimised", joined, minimised, CallRowActionKind::backToCall, "Back to call", false},
        {"joined elsewhere", joined, CallRowChoice{}, CallRowActionKind::join, "Join", false},
        {"declined", declined, CallRowChoice{}, CallRowActionKind::callBack, "Call back", false},
        {"declined while busy", declined, busy, CallRowActionKind::none, "", false},
        {"missed", missed, CallRowChoice{}, CallRowActionKind::none, "", false},
        {"an outside meeting while busy", zoom, busy, CallRowActionKind::joinExternal, "Join Zoom", false},
        {"an own meeting", ownMeeting, CallRowChoice{}, CallRowActionKind::start, "Start", false},
        {"an own meeting while joining", ownMeeting, joining, CallRowActionKind::start, "Joining...", true},
        {"an own meeting while busy", ownMeeting, busy, CallRowActionKind::none, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CallRowControl control = callRowControl(c.in, c.choice);
        EXPECT_EQ(control.kind, c.kind);
        EXPECT_EQ(control.label, c.label);
        EXPECT_EQ(control.busy, c.busy);
    }
    EXPECT_EQ(callRowControl(ringing, here).secondLabel, QStringLiteral("Decline"));
}

TEST(CallRowControl, CallsBackTheOtherPersonNeverTheViewer)
{
    CallRowInputs direct = callCard(Json{{"call_status", "declined"}}, "me");
    direct.room = callCardRoom(ChatRoomType::direct);
    EXPECT_EQ(callRowCallBackTargets(direct), QStringList{"ada"});
    CallRowInputs group = callCard(Json{{"call_status", "declined"}, {"invitee_ids", {"bo", "me", "cy"}}}, "me");
    group.room = callCardRoom(ChatRoomType::group);
    EXPECT_EQ(callRowCallBackTargets(group), (QStringList{"bo", "cy"}));
    CallRowInputs fromAda = callCard(Json{{"call_status", "declined"}});
    fromAda.room = group.room;
    EXPECT_EQ(callRowCallBackTargets(fromAda), QStringList{"ada"});
}

TEST(MeetingRowSummary, BouncedInvitesAndService)
{
    EXPECT_EQ(meetingRowSummaryBouncedLine(0), QString());
    EXPECT_EQ(meetingRowSummaryBouncedLine(1), QStringLiteral("1 invite bounced"));
    EXPECT_EQ(meetingRowSummaryBouncedLine(3), QStringLiteral("3 invites bounced"));
    MeetingRowSummaryInputs in{QStringLiteral("Weekly sync"), kCallCardNow, kCallCardNow.plusMillis(1800000),
                               std::nullopt, 0};
    EXPECT_FALSE(meetingRowSummaryTimeLine(in).contains(QStringLiteral(" · ")));
    in.service = QStringLiteral("Zoom");
    EXPECT_TRUE(meetingRowSummaryTimeLine(in).endsWith(QStringLiteral(" · Zoom")));
    MeetingRowSummary view(in);
    view.resize(view.sizeHint());
    EXPECT_FALSE(view.grab().isNull());
    // The badge shows the start's local day.
    ASSERT_NE(view.dateBadge(), nullptr);
    EXPECT_EQ(view.dateBadge()->date(), toLocalDateTime(in.start).date());
}

TEST(CallRow, ShowsTheMessagesReactionsAndTellsATap)
{
    CallRowInputs in = callCard(Json::object());
    CallRow card(in);
    EXPECT_EQ(card.reactions(), nullptr);
    in.message.reactions = {{QStringLiteral("👍"), {QStringLiteral("bo"), QStringLiteral("me")}}};
    card.setInputs(in);
    ASSERT_NE(card.reactions(), nullptr);
    EXPECT_TRUE(card.reactions()->highlights(QStringLiteral("👍"))) << "the viewer's own reaction";
    QStringList toggled;
    QObject::connect(&card, &CallRow::reactionToggled, &card,
                     [&](const ChatMessage& message, const QString& emoji) { toggled.append(message.id + emoji); });
    Q_EMIT card.reactions()->reactionToggled(QStringLiteral("👍"));
    EXPECT_EQ(toggled, QStringList{QStringLiteral("m1👍")});
    in.message.reactions.clear();
    card.setInputs(in);
    EXPECT_EQ(card.reactions(), nullptr);
}

TEST(CallRow, AScheduledMeetingsCardOpensItsDetailsOnAClick)
{
    const std::string start = formatWireTime(kCallCardNow.plusMillis(3600000)).toStdString();
    CallRowInputs meeting = callCard(Json{{"kind", "meeting"}, {"is_scheduled_meeting", true}, {"scheduled_call_id", "sc1"},
                                          {"scheduled_start_at", start}, {"meeting_status", "scheduled"}});
    meeting.opens = true;
    CallRow card(meeting);
    QStringList asked;
    QObject::connect(&card, &CallRow::meetingDetailsRequested, [&asked](const QString& id) { asked.append(id); });
    ASSERT_NE(card.row(), nullptr);
    EXPECT_EQ(card.row()->inputs().linkLabel, QStringLiteral("Open meeting"));
    card.row()->tap();
    EXPECT_EQ(asked, QStringList{QStringLiteral("sc1")});

    // Drawn again for the next second, the row keeps its link to the same meeting.
    CallRowInputs later = meeting;
    later.now = kCallCardNow.plusMillis(1000);
    card.setInputs(later);
    card.row()->tap();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("sc1"), QStringLiteral("sc1")}));

    // A call's card, and a meeting message that names no booked meeting, ask for no details.
    for (const Json& metadata : {Json{{"call_status", "completed"}}, Json{{"kind", "meeting"}, {"meeting_status", "started"}}}) {
        CallRow other(callCard(metadata));
        QObject::connect(&other, &CallRow::meetingDetailsRequested, [&asked](const QString& id) { asked.append(id); });
        other.row()->tap();
        EXPECT_FALSE(static_cast<bool>(other.row()->inputs().linkAction));
    }
    EXPECT_EQ(asked.size(), 2);
}

TEST(CallRowMeetingSummary, PreviewsAScheduledMeetingOnly)
{
    const std::string start = "2026-01-01T10:00:00Z";
    CallRowInputs plain = callCard(Json::object());
    EXPECT_EQ(callRowMeetingSummaryOf(plain), std::nullopt);
    EXPECT_EQ(CallRow(plain).meetingPreview(), nullptr);

    CallRowInputs own = callCard(Json{{"kind", "meeting"}, {"title", "Weekly sync"}, {"scheduled_start_at", start},
                                      {"service", "zoom"}},
                                 "me");
    own.sharedMeetingBouncedInvites = 3;
    std::optional<MeetingRowSummaryInputs> summary = callRowMeetingSummaryOf(own);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, QStringLiteral("Weekly sync"));
    EXPECT_EQ(summary->bouncedInvites, 3) << "the organizer hears of bounced invites";
    EXPECT_EQ(summary->service, std::nullopt) << "a service without a link is not named";
    EXPECT_NE(CallRow(own).meetingPreview(), nullptr);

    // The long-press panel holds the same summary; a plain call's card opens none.
    QWidget window;
    window.resize(1000, 700);
    new OverlayHost(&window);
    auto* ownCard = new CallRow(own, &window);
    auto* plainCard = new CallRow(plain, &window);
    window.show();
    plainCard->showMeetingSummary();
    EXPECT_TRUE(PanelRoute::openRoutes(&window).isEmpty());
    ownCard->showMeetingSummary();
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window);
    ASSERT_EQ(routes.size(), 1);
    auto* shown = routes[0]->findChild<MeetingRowSummary*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->inputs(), *callRowMeetingSummaryOf(own));
    routes[0]->dismiss();

    CallRowInputs invited = callCard(Json{{"kind", "meeting"}, {"scheduled_start_at", start},
                                          {"external_link", "https://zoom.us/j/1"}, {"service", "zoom"}});
    invited.sharedMeetingBouncedInvites = 3;
    summary = callRowMeetingSummaryOf(invited);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->bouncedInvites, 0) << "only the organizer counts them";
    EXPECT_EQ(summary->service, QStringLiteral("Zoom"));
}

} // namespace
} // namespace tolvik
