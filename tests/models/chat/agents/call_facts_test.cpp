#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/transcript_rows.h"
#include "models/chat/rooms/call_chat_rooms.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kCallFactsNow = Instant::fromSeconds(1767225600); // 2026-01-01T00:00:00Z

ChatMessage callFactsMessage(Json metadata, std::optional<Json> aiContext = std::nullopt, const char* sender = "ada")
{
    ChatMessage message;
    message.id = QStringLiteral("c1");
    message.senderId = QString::fromLatin1(sender);
    message.messageType = MessageType::call;
    message.metadata = std::move(metadata);
    message.aiContext = std::move(aiContext);
    return message;
}

TEST(CallFactsOf, ReadsTheContextLeniently)
{
    // ai_context wins over metadata on a shared key.
    const CallFacts shared = callFactsOf(callFactsMessage(Json{{"call_session_id", "from-meta"}, {"session_pk", "pk"}},
                                                          Json{{"call_session_id", "from-ai"}}));
    EXPECT_EQ(shared.sessionId, QStringLiteral("from-ai"));
    EXPECT_EQ(shared.sessionIds(), (QStringList{"from-ai", "pk"}));

    const struct
    {
        const char* label;
        Json metadata;
        CallType type;
    } types[] = {
        {"absent, a call", Json::object(), CallType::voice},
        {"absent, a meeting", Json{{"kind", "meeting"}}, CallType::video},
        {"capitals are not folded", Json{{"call_type", "VIDEO"}}, CallType::voice},
        {"capitals in a meeting", Json{{"kind", "meeting"}, {"call_type", "VOICE"}}, CallType::video},
        {"voice in a meeting", Json{{"kind", "meeting"}, {"call_type", "voice"}}, CallType::voice},
        {"video", Json{{"call_type", "video"}}, CallType::video},
    };
    for (const auto& c : types)
        EXPECT_EQ(callFactsOf(callFactsMessage(c.metadata)).callType, c.type) << c.label;

    const struct
    {
        Json value;
        int count;
    } counts[] = {{2.7, 2}, {-1, 0}, {"2", 0}, {nullptr, 0}, {0.5, 0}, {3, 3}};
    for (const auto& c : counts)
        EXPECT_EQ(callFactsOf(callFactsMessage(Json{{"unnamed_speakers", c.value}})).unnamedSpeakers, c.count)
            << c.value.dump();

    const CallFacts read = callFactsOf(callFactsMessage(Json{
        {"invitee_ids", Json::array({"noor", "", 4, nullptr, "mia"})},
        {"joined_ids", "noor"},
        {"call_settled", "true"},
        {"caller_id", ""},
        {"speaker_guesses", Json{{" Speaker 1 ", " Ada "}, {"Speaker 2", "  "}, {"", "Noor"}, {"Speaker 3", 7}}},
        {"speakers_draft_until", "not a time"},
        {"call_source", "DEVICE"}}));
    EXPECT_EQ(read.inviteeIds, (QStringList{"noor", "mia"}));
    EXPECT_TRUE(read.joinedIds.isEmpty()) << "not a list";
    EXPECT_EQ(read.callerId, QStringLiteral("ada")) << "an empty caller is the sender";
    EXPECT_FALSE(read.settled) << "a flag is only the boolean true";
    EXPECT_EQ(read.speakerGuesses, (QMap<QString, QString>{{"Speaker 1", "Ada"}}));
    EXPECT_FALSE(read.speakersDraftUntil);
    EXPECT_EQ(read.source, QStringLiteral("livekit"));
}

TEST(CallFactsOf, SettledAndMeetingTitles)
{
    ChatMessage ongoing = callFactsMessage(Json::object());
    ongoing.callStatus = CallStatus::ongoing;
    EXPECT_TRUE(callFactsOf(ongoing).settled) << "a status other than started settles a call";
    ongoing.callStatus = CallStatus::started;
    EXPECT_FALSE(callFactsOf(ongoing).settled);
    ChatMessage meeting = callFactsMessage(Json{{"kind", "meeting"}, {"call_status", "completed"}});
    EXPECT_FALSE(callFactsOf(meeting).settled) << "a meeting is settled only by its flag";
    meeting.metadata = Json{{"kind", "meeting"}, {"call_settled", true}};
    EXPECT_TRUE(callFactsOf(meeting).settled);

    meeting.metadata = Json{{"kind", "meeting"}, {"scheduled_start_at", "2026-01-01T10:00:00Z"}, {"service", "zoom"}};
    meeting.content = QStringLiteral("  Board review  - Tuesday - notes");
    const CallFacts facts = callFactsOf(meeting);
    ASSERT_TRUE(facts.meeting);
    EXPECT_EQ(facts.meeting->title, QStringLiteral("Board review"));
    EXPECT_EQ(facts.meeting->organizerId, QStringLiteral("ada"));
    EXPECT_EQ(facts.meeting->scheduledStart, Instant::fromSeconds(1767225600 + 36000));
    EXPECT_EQ(facts.meeting->meetingStatus, QStringLiteral("scheduled"));
    meeting.content.clear();
    EXPECT_EQ(callFactsOf(meeting).meeting->title, QStringLiteral("Meeting"));
}

TEST(CallRowStateRules, FirstRuleThatApplies)
{
    const auto facts = [](Json metadata, std::optional<CallStatus> status = std::nullopt) {
        ChatMessage message = callFactsMessage(std::move(metadata));
        message.callStatus = status;
        return callFactsOf(message);
    };
    const CallFacts declined = facts(Json{{"invitee_ids", {"noor"}}}, CallStatus::declined);
    const CallFacts notesForNoor =
        facts(Json{{"invitee_ids", {"noor"}}, {"joined_ids", {"ada"}}, {"analysis_status", "done"}}, CallStatus::completed);
    const CallFacts cancelledMeeting = facts(Json{{"kind", "meeting"}, {"meeting_status", "cancelled"}});
    const CallFacts missedMeeting = facts(Json{{"kind", "meeting"}, {"meeting_status", "missed"}});
    const CallFacts scheduledNoStart = facts(Json{{"kind", "meeting"}});
    const CallFacts scheduledSoon =
        facts(Json{{"kind", "meeting"}, {"scheduled_start_at", "2026-01-01T00:01:00Z"}});
    const CallFacts ringing = facts(Json{{"invitee_ids", {"noor"}}, {"call_settled", true}});
    const CallFacts running = facts(Json{{"invitee_ids", {"noor"}}, {"joined_ids", {"noor"}}, {"analysis_status", "running"}},
                                    CallStatus::completed);
    const CallFacts unsettled = facts(Json{{"invitee_ids", {"noor"}}});
    const CallFacts startedMeeting = facts(Json{{"kind", "meeting"}, {"meeting_status", "started"}});
    const CallLiveView ringView{{QStringLiteral("ada")}, std::nullopt, QStringLiteral("ringing")};
    const CallLiveView liveView{{QStringLiteral("noor"), QStringLiteral("ada")}, std::nullopt, QStringLiteral("ongoing")};

    const struct
    {
        const char* label;
        const CallFacts& facts;
        bool inCall;
        std::optional<CallLiveView> live;
        bool known;
        const char* viewer;
        CallRowState state;
    } cases[] = {
        {"declined, seen by an outsider", declined, false, {}, true, "mia", CallRowState::ended},
        {"declined, seen by the callee", declined, false, {}, true, "noor", CallRowState::declined},
        {"declined, seen by the caller", declined, false, {}, true, "ada", CallRowState::declined},
        {"invited, not joined, notes ready", notesForNoor, false, {}, true, "noor", CallRowState::missed},
        {"the caller sees the notes", notesForNoor, false, {}, true, "ada", CallRowState::notesReady},
        {"cancelled meeting before anything", cancelledMeeting, true, liveView, true, "ada",
         CallRowState::meetingCancelled},
        {"missed meeting even while in it", missedMeeting, true, {}, true, "ada", CallRowState::notStarted},
        {"scheduled without a start", scheduledNoStart, false, {}, true, "ada", CallRowState::starting},
        {"scheduled a minute ahead", scheduledSoon, false, {}, true, "ada", CallRowState::upcoming},
        {"ringing view on a settled row", ringing, false, ringView, true, "noor", CallRowState::ringing},
        {"ringing view for the caller", ringing, false, ringView, true, "ada", CallRowState::calling},
        {"ringing view for an outsider", ringing, false, ringView, true, "mia", CallRowState::callingOthers},
        {"in this call", unsettled, true, {}, true, "mia", CallRowState::joined},
        {"live view with the viewer", unsettled, false, liveView, true, "ada", CallRowState::joined},
        {"live view without the viewer", unsettled, false, liveView, true, "mia", CallRowState::live},
        {"writing notes", running, false, {}, true, "noor", CallRowState::writingNotes},
        {"a started meeting", startedMeeting, false, {}, true, "mia", CallRowState::live},
        {"unsettled, state known", unsettled, false, {}, true, "noor", CallRowState::ended},
        {"unsettled, not known yet", unsettled, false, {}, false, "noor", CallRowState::ringing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callRowState(c.facts, c.inCall, c.live, c.known, kCallFactsNow, QString::fromLatin1(c.viewer)),
                  c.state)
            << c.label;
}

TEST(CallFactsRows, RepeatedRowsOfOneCallShowOnce)
{
    const auto row = [](const char* id, Json aiContext, qint64 createdAt) {
        ChatMessage message = callFactsMessage(Json::object(), std::move(aiContext));
        message.id = QString::fromLatin1(id);
        message.createdAt = Instant::fromSeconds(createdAt);
        return message;
    };
    const Json session{{"call_session_id", "s1"}};
    const ChatMessage a = row("a", session, 100);
    const ChatMessage b = row("b", session, 100);
    EXPECT_EQ(duplicateCallRowIds({a, b}, {}), QSet<QString>{"b"});
    EXPECT_EQ(duplicateCallRowIds({b, a}, {}), QSet<QString>{"b"}) << "whatever the order";
    const auto bThreaded = [](const QString& id) { return id == QLatin1String("b"); };
    EXPECT_EQ(duplicateCallRowIds({a, b}, bThreaded), QSet<QString>{"a"});
    EXPECT_EQ(duplicateCallRowIds({row("old", session, 50), row("new", session, 10)}, {}), QSet<QString>{"old"})
        << "the one created first stays";

    // A scheduled meeting groups by its id; without the flag, by the session; metadata alone never.
    const ChatMessage m1 = row("m1", Json{{"is_scheduled_meeting", true}, {"scheduled_call_id", "sc"}, {"call_session_id", "x"}}, 1);
    const ChatMessage m2 = row("m2", Json{{"is_scheduled_meeting", true}, {"scheduled_call_id", "sc"}, {"call_session_id", "y"}}, 2);
    const ChatMessage m3 = row("m3", Json{{"kind", "meeting"}, {"call_session_id", "x"}}, 3);
    ChatMessage metaOnly = callFactsMessage(Json{{"call_session_id", "x"}});
    metaOnly.id = QStringLiteral("meta");
    EXPECT_EQ(duplicateCallRowIds({m1, m2, m3, metaOnly}, {}), QSet<QString>{"m2"});

    ChatMessage notStarted = callFactsMessage(Json{{"is_scheduled_meeting", true}}, Json{{"meeting_status", "not_started"}});
    EXPECT_TRUE(isNotStartedMeetingRow(notStarted));
    notStarted.messageType = MessageType::text;
    EXPECT_FALSE(isNotStartedMeetingRow(notStarted));
}

TEST(CallFactsTexts, LengthsServicesAndHistoryLines)
{
    const struct
    {
        qint64 seconds;
        const char* duration;
    } durations[] = {{0, "0s"}, {59, "59s"}, {60, "1m 0s"}, {3725, "62m 5s"}, {-3, "0s"}};
    for (const auto& c : durations)
        EXPECT_EQ(formatCallDuration(c.seconds), QString::fromLatin1(c.duration)) << c.seconds;

    EXPECT_EQ(meetingServiceName(QStringLiteral("google_meet")), QStringLiteral("Google Meet"));
    EXPECT_EQ(meetingJoinLabel(QStringLiteral("zoom")), QStringLiteral("Join Zoom"));
    EXPECT_EQ(meetingServiceName(QStringLiteral("ZOOM")), std::nullopt);
    EXPECT_EQ(meetingJoinLabel(QStringLiteral("ZOOM")), QStringLiteral("Join"));
    EXPECT_EQ(meetingJoinLabel(std::nullopt), QStringLiteral("Join"));

    EXPECT_EQ(speakersDraftLine(1), QStringLiteral("Draft · 1 speaker not named yet"));
    EXPECT_EQ(speakersDraftLine(2), QStringLiteral("Draft · 2 speakers not named yet"));
    CallFacts drafts;
    drafts.unnamedSpeakers = 2;
    EXPECT_EQ(draftSpeakers(drafts, kCallFactsNow), 0) << "no draft time";
    drafts.speakersDraftUntil = kCallFactsNow.plusMillis(5 * 60000);
    EXPECT_EQ(draftSpeakers(drafts, kCallFactsNow), 2);
    EXPECT_EQ(draftSpeakers(drafts, kCallFactsNow.plusMillis(6 * 60000)), 0);

    const struct
    {
        const char* label;
        const char* roomType;
        const char* status;
        CallHistoryLine line;
    } lines[] = {
        {"a group call I started", "group", "completed", {"Me", QStringLiteral("Design"), false}},
        {"a direct call I started", "direct", "missed", {"Noor", QStringLiteral("Direct call"), true}},
        {"another kind of room", "channel", "noAnswer", {"Noor", std::nullopt, true}},
    };
    for (const auto& c : lines)
        EXPECT_EQ(callHistoryLine(QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("Design"),
                                  QStringLiteral("Noor"), QString::fromLatin1(c.roomType),
                                  QString::fromLatin1(c.status), QStringLiteral("me")),
                  c.line)
            << c.label;
    EXPECT_EQ(callHistoryLine(QStringLiteral("noor"), QStringLiteral("Noor"), std::nullopt, std::nullopt,
                              QStringLiteral("direct"), QStringLiteral("completed"), QStringLiteral("me"))
                  .name,
              QStringLiteral("Noor"));

    ChatRoom thread;
    EXPECT_TRUE(callLineTitled(thread)) << "an empty title shows as Call";
    thread.name = QStringLiteral("Call");
    EXPECT_TRUE(callLineTitled(thread));
    thread.name = QStringLiteral("Planning");
    EXPECT_FALSE(callLineTitled(thread));
}

TEST(CallReplyMarkRules, OnlyRepliesAfterTheChatWasSeenAreAnnounced)
{
    const CallChatKey room{QStringLiteral("r1"), std::nullopt};
    const CallChatKey other{QStringLiteral("r2"), std::nullopt};
    const auto chat = [](bool listed, std::optional<qint64> at) {
        CallChat value;
        value.listed = listed;
        if (at)
            value.reply = CallChatReply{Instant::fromSeconds(*at), QStringLiteral("m"), QStringLiteral("r1"), {}, {}, QStringLiteral("Hi")};
        return value;
    };
    CallReplyMark mark;
    EXPECT_FALSE(mark.take(room, chat(false, 200), Instant::fromSeconds(100)));
    EXPECT_FALSE(mark.knownUntil()) << "not listed yet: the mark stays unset";
    EXPECT_FALSE(mark.take(room, chat(true, 150), Instant::fromSeconds(300))) << "older than the moment of listing";
    EXPECT_EQ(mark.knownUntil(), Instant::fromSeconds(300));
    EXPECT_FALSE(mark.take(room, chat(true, 250), Instant::fromSeconds(310)));
    const std::optional<CallChatReply> fresh = mark.take(room, chat(true, 400), Instant::fromSeconds(410));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->at, Instant::fromSeconds(400));
    EXPECT_FALSE(mark.take(room, chat(true, 400), Instant::fromSeconds(420))) << "announced once";
    EXPECT_FALSE(mark.take(other, chat(true, 500), Instant::fromSeconds(430))) << "another chat only moves the mark";
    EXPECT_EQ(mark.knownUntil(), Instant::fromSeconds(500));
}

TEST(CallChatRoomsRules, TheRoomAndItsThreadInListOrder)
{
    ChatRoom a;
    a.id = QStringLiteral("thread");
    a.unreadCount = 2;
    ChatRoom b;
    b.id = QStringLiteral("other");
    b.unreadCount = 5;
    ChatRoom c;
    c.id = QStringLiteral("room");
    c.unreadCount = 1;
    const QList<ChatRoom> rooms{a, b, c};
    QStringList ids;
    for (const ChatRoom& room : callChatRooms(rooms, QStringLiteral("room"), QStringLiteral("thread")))
        ids.append(room.id);
    EXPECT_EQ(ids, (QStringList{"thread", "room"}));
    EXPECT_EQ(callChatUnread(rooms, QStringLiteral("room"), QStringLiteral("thread")), 3);
    EXPECT_EQ(callChatUnread(rooms, QStringLiteral("room"), std::nullopt), 1);
}

} // namespace
} // namespace tolvik
