#include "models/chat/media/shared_item.h"

#include "models/chat/messages/chat_message.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json sharedItemTestJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

Instant sharedItemTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

SharedTask sharedItemTestTask(const char* json)
{
    const auto item = parseSharedItem(sharedItemTestJson(json));
    EXPECT_TRUE(item && std::holds_alternative<SharedTask>(*item)) << json;
    return item ? std::get<SharedTask>(*item) : SharedTask{};
}

ChatMessage sharedItemTestMessage(const QString& content, const char* metadata)
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.content = content;
    message.metadata = sharedItemTestJson(metadata);
    return message;
}

} // namespace

// Days are local: pin a zone and the locale for the test.
class SharedItemRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::system());
    }

    const Instant now = sharedItemTestAt("2026-03-08T10:00:00Z");
    const TimeDistanceText distance = [](Instant instant, Instant reference) {
        return QStringLiteral("%1 s before").arg((reference.micros() - instant.micros()) / 1000000);
    };
};


TEST(SharedItems, ParsesTheServersItems)
{
    for (const char* refused : {R"({"type": "goal", "id": "g1"})", R"({"type": "task"})", R"({"type": "task", "id": ""})",
                                R"({"type": "task", "id": 5})", R"(["task", "t1"])"})
        EXPECT_EQ(parseSharedItem(sharedItemTestJson(refused)), std::nullopt) << refused;

    const SharedTask task = sharedItemTestTask(
        R"({"type": "task", "id": "t1", "title": "Ship", "room_id": "r1", "kind": "goal", "status": "", "due_date": "2026-03-07T09:00:00Z",
            "blocked": 1, "subtasks_done": 2.9, "subtasks_total": "5"})");
    EXPECT_EQ(task.id, QStringLiteral("t1"));
    EXPECT_EQ(task.title, QStringLiteral("Ship"));
    EXPECT_EQ(task.roomId, QStringLiteral("r1"));
    EXPECT_TRUE(task.isGoal);
    EXPECT_EQ(task.status, std::nullopt);
    EXPECT_EQ(task.dueDate, sharedItemTestAt("2026-03-07T09:00:00Z"));
    EXPECT_FALSE(task.blocked);
    EXPECT_EQ(task.subtasksDone, 2);
    EXPECT_EQ(task.subtasksTotal, 0);
    EXPECT_EQ(sharedItemTestTask(R"({"type": "task", "id": "t2", "due_date": "soon"})").dueDate, std::nullopt);

    const auto document = parseSharedItem(sharedItemTestJson(
        R"({"type": "document", "id": "d1", "kind": "folder", "docs_count": 3.7, "open_comments": -1.5, "description": ""})"));
    ASSERT_TRUE(document && std::holds_alternative<SharedDocument>(*document));
    const auto& folder = std::get<SharedDocument>(*document);
    EXPECT_EQ(folder.kind, SharedDocumentKind::folder);
    EXPECT_EQ(folder.docsCount, 3);
    EXPECT_EQ(folder.openComments, -1);
    EXPECT_EQ(folder.description, std::nullopt);
    EXPECT_EQ(folder.title, QString());

    const auto meetingItem = parseSharedItem(sharedItemTestJson(
        R"({"type": "meeting", "id": "c1", "title": "", "invitee_ids": ["u1", "", 3, "u2"], "bounced_invite_count": "2",
            "scheduled_start_at": "2026-03-09T08:00:00Z"})"));
    ASSERT_TRUE(meetingItem && std::holds_alternative<SharedMeeting>(*meetingItem));
    const auto& meeting = std::get<SharedMeeting>(*meetingItem);
    EXPECT_EQ(meeting.title, QStringLiteral("Meeting"));
    EXPECT_EQ(meeting.inviteeIds, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_EQ(meeting.bouncedInviteCount, std::nullopt);
    EXPECT_EQ(meeting.scheduledStartAt, sharedItemTestAt("2026-03-09T08:00:00Z"));
}

TEST(SharedItems, ReferenceKeyAndStandingAlone)
{
    EXPECT_EQ(sharedItemOf(sharedItemTestMessage({}, R"({"shared_item": {"type": "goal", "id": "g"}})")), std::nullopt);
    EXPECT_EQ(sharedItemOf(sharedItemTestMessage({}, R"({"shared_item": {"type": "task", "id": ""}})")), std::nullopt);
    const auto ref = sharedItemOf(sharedItemTestMessage({}, R"({"shared_item": {"type": "task", "id": "t1"}})"));
    ASSERT_TRUE(ref);
    EXPECT_EQ(sharedItemKey(*ref), QStringLiteral("task:t1"));

    const SharedItemRef meeting{QStringLiteral("c1"), SharedItemType::meeting};
    const struct
    {
        const char* content;
        SharedItemRef ref;
        std::optional<bool> alone;
    } cases[] = {
        {"  ", *ref, true},
        {"Have a look at this one please", *ref, false},
        {"task:t1", *ref, true},
        {"<https://app.tolvik.com/tasks/t1>", *ref, true},
        {"https://app.tolvik.com/tasks/t2", *ref, false},
        {"@[task:t1:Ship it]", *ref, true},
        {"https://app.tolvik.com/tasks/t1", {QStringLiteral("t1"), SharedItemType::document}, false},
        {"https://tolvik.com/meet/other-code", meeting, true},
        {"https://tolvik.com/meet/other-code", *ref, false},
        {"https://tolvik.com/share/s9", *ref, true},
    };
    for (const auto& row : cases)
        EXPECT_EQ(sharedItemStandsAlone(sharedItemTestMessage(QString::fromUtf8(row.content), "{}"), row.ref), row.alone)
            << row.content;
}

TEST_F(SharedItemRows, TaskRows)
{
    const SharedTask overdue = sharedItemTestTask(
        R"({"type": "task", "id": "t1", "status": "todo", "due_date": "2026-03-07T09:00:00Z", "subtasks_done": 2, "subtasks_total": 5})");
    EXPECT_EQ(sharedItemRow(overdue, now, distance),
              (SharedItemRow{ThreadRowChip{QStringLiteral("Overdue"), QStringLiteral("failure")},
                             {QStringLiteral("2/5 subtasks"), QStringLiteral("Due Mar 7")}, ThreadRowKind::task,
                             ThreadRowProgress{2, 5}}));

    SharedTask blocked = overdue;
    blocked.blocked = true;
    EXPECT_EQ(sharedItemRow(blocked, now, distance).chip, (ThreadRowChip{QStringLiteral("Blocked"), QStringLiteral("failure")}));
    SharedTask done = blocked;
    done.status = QStringLiteral("done");
    EXPECT_EQ(sharedItemRow(done, now, distance).chip, (ThreadRowChip{QStringLiteral("Done"), QStringLiteral("success")}));
    EXPECT_EQ(sharedItemRow(done, now, distance).ring, ThreadRowRing{ThreadRowState{QStringLiteral("done")}});
    SharedTask cancelled = blocked;
    cancelled.status = QStringLiteral("cancelled");
    EXPECT_EQ(sharedItemRow(cancelled, now, distance).chip, (ThreadRowChip{QStringLiteral("Cancelled"), QStringLiteral("neutral")}));
    // Due exactly now is not overdue; an unknown status has no chip.
    SharedTask dueNow = overdue;
    dueNow.dueDate = now;
    dueNow.status = QStringLiteral("in_progress");
    EXPECT_EQ(sharedItemRow(dueNow, now, distance).chip, (ThreadRowChip{QStringLiteral("In progress"), QStringLiteral("running")}));
    dueNow.status = QStringLiteral("parked");
    EXPECT_EQ(sharedItemRow(dueNow, now, distance).chip, std::nullopt);

    // Local day: 23:30 UTC on Mar 7 is already Mar 8 in Berlin.
    const SharedTask lateGoal = sharedItemTestTask(
        R"({"type": "task", "id": "g1", "kind": "goal", "status": "in_progress", "due_date": "2026-03-07T23:30:00Z"})");
    EXPECT_EQ(sharedItemRow(lateGoal, now, distance),
              (SharedItemRow{std::nullopt, {QString(), QStringLiteral("Target Mar 8")}, ThreadRowKind::goal,
                             ThreadRowState{QStringLiteral("idle")}}));
    SharedTask doneGoal = lateGoal;
    doneGoal.status = QStringLiteral("done");
    doneGoal.subtasksDone = 3;
    doneGoal.subtasksTotal = 3;
    EXPECT_EQ(sharedItemRow(doneGoal, now, distance).chip, (ThreadRowChip{QStringLiteral("Done"), QStringLiteral("success")}));
    EXPECT_EQ(sharedItemRow(doneGoal, now, distance).lines.first(), QStringLiteral("3/3 tasks"));
}

TEST_F(SharedItemRows, DocumentAndMeetingRows)
{
    const auto row = [&](const char* json) { return sharedItemRow(*parseSharedItem(sharedItemTestJson(json)), now, distance); };
    EXPECT_EQ(row(R"({"type": "document", "id": "f", "kind": "folder", "docs_count": 1})").lines, QStringList{QStringLiteral("1 doc")});
    EXPECT_EQ(row(R"({"type": "document", "id": "f", "kind": "folder", "docs_count": 0})").lines, QStringList{QStringLiteral("0 docs")});
    EXPECT_EQ(row(R"({"type": "document", "id": "f", "kind": "folder"})").lines, QStringList{QString()});
    EXPECT_EQ(row(R"({"type": "document", "id": "f", "kind": "folder"})").kind, ThreadRowKind::folder);
    EXPECT_EQ(row(R"({"type": "document", "id": "p", "kind": "process", "description": "Onboarding"})").lines,
              QStringList{QStringLiteral("Onboarding")});

    const SharedItemRow doc = row(R"({"type": "document", "id": "d", "updated_at": "2026-03-08T09:59:00Z", "open_comments": 2})");
    EXPECT_EQ(doc, (SharedItemRow{std::nullopt, {QStringLiteral("Edited 60 s before"), QStringLiteral("2 open comments")},
                                  ThreadRowKind::doc, std::nullopt}));
    EXPECT_EQ(row(R"({"type": "document", "id": "d", "open_comments": 1})").lines,
              (QStringList{QString(), QStringLiteral("1 open comment")}));

    EXPECT_EQ(row(R"({"type": "meeting", "id": "c1"})"), (SharedItemRow{std::nullopt, {}, ThreadRowKind::meeting, std::nullopt}));
}

TEST(SharedItems, MeetingDrawsAsACallMessage)
{
    const auto item = parseSharedItem(sharedItemTestJson(
        R"({"type": "meeting", "id": "c1", "room_id": "r1", "organizer_id": "u1", "status": "scheduled",
            "scheduled_start_at": "2026-03-09T08:00:00Z", "meeting_link": "https://meet.example/x", "invitee_ids": ["u2"]})"));
    const ChatMessage message = meetingRowMessage(std::get<SharedMeeting>(*item));
    EXPECT_EQ(message.id, QStringLiteral("meeting:c1"));
    EXPECT_EQ(message.roomId, QStringLiteral("r1"));
    EXPECT_EQ(message.content, QStringLiteral("Meeting"));
    EXPECT_EQ(message.messageType, MessageType::call);
    EXPECT_EQ(message.callType, CallType::video);
    EXPECT_EQ(message.senderId, QStringLiteral("u1"));
    EXPECT_EQ(message.createdAt, Instant::fromMicros(0));
    EXPECT_EQ(message.scheduledCallId(), QStringLiteral("c1"));
    EXPECT_EQ(message.audience, QStringLiteral("internal"));
    ASSERT_TRUE(message.aiContext);
    EXPECT_EQ(*message.aiContext, sharedItemTestJson(R"({"kind": "meeting", "scheduled_call_id": "c1", "title": "Meeting",
        "scheduled_start_at": "2026-03-09T08:00:00.000Z", "scheduled_end_at": null, "meeting_link": "https://meet.example/x",
        "meeting_code": null, "external_link": null, "service": null, "meeting_status": "scheduled", "invitee_ids": ["u2"]})"));

    SharedMeeting withRow = std::get<SharedMeeting>(*item);
    withRow.rowId = QStringLiteral("row-7");
    withRow.organizerId.reset();
    EXPECT_EQ(meetingRowMessage(withRow).id, QStringLiteral("row-7"));
    EXPECT_EQ(meetingRowMessage(withRow).senderId, QString());
}

} // namespace tolvik
