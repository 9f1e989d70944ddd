#include "providers/tasks/links/task_rooms.h"
#include "providers/tasks/store/task_satellites.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom satelliteRoom(const QString& id, qint64 createdSeconds, std::optional<QString> name = std::nullopt,
                       std::optional<QString> taskId = std::nullopt, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.createdAt = Instant::fromSeconds(createdSeconds);
    room.name = name;
    room.taskId = taskId;
    room.parentRoomId = parent;
    return room;
}

TaskChatLink satelliteLink(const QString& taskId, const QString& roomId)
{
    TaskChatLink link;
    link.taskId = taskId;
    link.chatRoomId = roomId;
    return link;
}

QStringList roomIdsOf(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids << room.id;
    return ids;
}

TEST(TaskRooms, GathersLinkedAndOwnRoomsOnceOldestFirst)
{
    const QList<ChatRoom> rooms{
        satelliteRoom("late", 300, "Late", "t1"),
        satelliteRoom("both", 200, "Both", "t1"),
        satelliteRoom("early", 100, "Early"),
        satelliteRoom("other", 50, "Other", "t2"),
    };
    const QList<TaskChatLink> links{satelliteLink("t1", "both"), satelliteLink("t1", "early"),
                                    satelliteLink("t1", "both"), satelliteLink("t1", "gone"),
                                    satelliteLink("t3", "gone")};
    const auto byTask = roomsByTask(rooms, links);
    EXPECT_EQ(roomIdsOf(byTask.value("t1")), (QStringList{"early", "both", "late"}));
    EXPECT_EQ(roomIdsOf(byTask.value("t2")), QStringList{"other"});
    // A task whose only link names a room the user does not have gets no entry.
    EXPECT_FALSE(byTask.contains("t3"));
}

TEST(TaskSatellites, RoomsFirstThenDocumentsWithFallbackTitles)
{
    TaskData data;
    data.id = "t1";
    data.title = "Write the plan";
    data.attachedDocumentIds = {"d-loaded", "d-missing", "d-blank"};
    const Task task(data);

    QHash<QString, QList<ChatRoom>> byTask;
    byTask["t1"] = {satelliteRoom("own", 1, std::nullopt, "t1"), satelliteRoom("named", 2, "Kickoff"),
                    satelliteRoom("thread", 3, "", std::nullopt, "own")};
    Document loaded;
    loaded.id = "d-loaded";
    loaded.title = "Spec sheet";
    Document blank;
    blank.id = "d-blank";
    const QHash<QString, Document> documents{{"d-loaded", loaded}, {"d-blank", blank}};

    const QList<TaskSatellite> items = satellitesOf(task, byTask, documents);
    ASSERT_EQ(items.size(), 6);
    const struct
    {
        TaskSatelliteKind kind;
        QString id;
        QString title;
        bool hasRoom;
        bool hasDocument;
    } expected[] = {
        {TaskSatelliteKind::chat, "own", "Write the plan", true, false},
        {TaskSatelliteKind::chat, "named", "Kickoff", true, false},
        {TaskSatelliteKind::chat, "thread", "Untitled thread", true, false},
        {TaskSatelliteKind::document, "d-loaded", "Spec sheet", false, true},
        {TaskSatelliteKind::document, "d-missing", "Untitled", false, false},
        {TaskSatelliteKind::document, "d-blank", "Untitled", false, true},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].id.toStdString());
        EXPECT_EQ(items[i].kind, expected[i].kind);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].title, expected[i].title);
        EXPECT_EQ(items[i].room.has_value(), expected[i].hasRoom);
        EXPECT_EQ(items[i].document.has_value(), expected[i].hasDocument);
    }
    EXPECT_EQ(items[0].room->id, "own");
    EXPECT_EQ(items[3].document->title, "Spec sheet");

    TaskData bare;
    bare.id = "t9";
    EXPECT_TRUE(satellitesOf(Task(bare), byTask, documents).isEmpty());
}

} // namespace
} // namespace tolvik
