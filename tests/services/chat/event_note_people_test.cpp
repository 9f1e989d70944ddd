#include "models/chat/messages/event_note_people.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant notePerson(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

ChatMessage noteWith(const Json& metadata)
{
    ChatMessage note;
    note.id = QStringLiteral("n1");
    note.messageType = MessageType::system;
    note.senderId = QStringLiteral("sender");
    note.senderName = QStringLiteral("Sam ");
    note.metadata = metadata;
    return note;
}

TEST(EventNotePeople, TheNoteSaysWhomItNamesBeforeTheRoomDoes)
{
    const QList<ChatParticipant> room{notePerson("u1", "Ann"), notePerson("u3", "  ")};
    struct Case
    {
        const char* name;
        Json metadata;
        QList<EventNotePerson> expected;
    };
    const QList<Case> cases{
        {"an empty people list names nobody, even with an actor",
         Json{{"ephemeral", {{"people", Json::array()}, {"actor_id", "u1"}}}}, {}},
        {"people: maps with text id and name only",
         Json{{"ephemeral", {{"people", {{{"id", "x"}, {"name", "Xi"}}, {{"id", 7}, {"name", "No"}}, "bad"}}}}},
         {{"x", "Xi"}}},
        {"actor and targets from the room; gone or blank ones skipped, repeats kept",
         Json{{"ephemeral", {{"actor_id", "u1"}, {"target_ids", {"u2", "u3", "u1", 5}}}}},
         {{"u1", "Ann"}, {"u1", "Ann"}}},
        {"a moved-messages note names its mover",
         Json{{"system_event", "messages_moved"}, {"messages_moved", {{"moved_by_actor_id", "mover"}}}},
         {{"mover", "Sam "}}},
        {"a moved-messages note without a mover names the sender",
         Json{{"system_event", "messages_moved"}, {"messages_moved", Json::object()}}, {{"sender", "Sam "}}},
        {"no marker, no ephemeral: nobody", Json{{"system_event", "member_added"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventNotePeople(noteWith(c.metadata), room), c.expected);
    }
    ChatMessage blankSender = noteWith(Json{{"system_event", "messages_moved"}, {"messages_moved", Json::object()}});
    blankSender.senderName = QStringLiteral(" ");
    EXPECT_TRUE(eventNotePeople(blankSender, room).isEmpty());
}

TEST(EventNotePeople, LongerNamesClaimTheirTextFirstAndEveryOccurrenceLinks)
{
    const QList<EventNotePerson> people{{"p1", "Ann"}, {"p2", "Ann Lee"}};
    struct Case
    {
        QString text;
        QList<EventNoteRun> expected;
    };
    const QList<Case> cases{
        {"Ann Lee added Ann", {{"p2", "Ann Lee"}, {std::nullopt, " added "}, {"p1", "Ann"}}},
        {"Ann and Ann", {{"p1", "Ann"}, {std::nullopt, " and "}, {"p1", "Ann"}}},
        {"Bo joined", {{std::nullopt, "Bo joined"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<EventNoteRun> runs = eventNoteRuns(c.text, people);
        EXPECT_EQ(runs, c.expected);
        QString joined;
        for (const EventNoteRun& run : runs)
            joined += run.text;
        EXPECT_EQ(joined, c.text);
    }
    EXPECT_EQ(eventNoteRuns(QStringLiteral("Ann"), {{"p0", ""}}), (QList<EventNoteRun>{{std::nullopt, "Ann"}}));
}

} // namespace
} // namespace tolvik
