#include "models/chat/messages/chat_message.h"
#include "services/chat/room_removals.h"

#include "services/chat/ordered_message_store.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage removalTestMessage(const char* id, std::optional<const char*> home)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    if (home)
        message.roomId = QString::fromLatin1(*home);
    message.createdAt = Instant::fromSeconds(1714557600);
    return message;
}

} // namespace

TEST(RoomRemovals, ListenersApplyTheRemovalBeforeAnnounceReturns)
{
    OrderedMessageStore threadStore;
    threadStore.upsert(removalTestMessage("native", "thread"));
    threadStore.upsert(removalTestMessage("placed", "home"));
    threadStore.upsert(removalTestMessage("homeless", std::nullopt));
    threadStore.upsert(removalTestMessage("stays", "home"));

    RoomRemovals removals;
    QList<RoomRemoval> heard;
    bool lastApplied = false;
    const QMetaObject::Connection connection =
        QObject::connect(&removals, &RoomRemovals::removed, [&](const RoomRemoval& removal) {
            heard << removal;
            lastApplied = applyRoomRemoval(threadStore, removal, QStringLiteral("thread"));
        });

    // Placed-only: the message whose home is the thread and one without a home stay.
    RoomRemoval placedOnly{QStringLiteral("thread"), {"native", "placed", "homeless", "unknown"}, true};
    removals.announce(placedOnly);
    EXPECT_TRUE(lastApplied);
    EXPECT_FALSE(threadStore.contains(QStringLiteral("placed")));
    EXPECT_TRUE(threadStore.contains(QStringLiteral("native")));
    EXPECT_TRUE(threadStore.contains(QStringLiteral("homeless")));

    removals.announce({QStringLiteral("thread"), {"native", "homeless"}, false});
    EXPECT_TRUE(lastApplied);
    EXPECT_EQ(threadStore.length(), 1);
    EXPECT_TRUE(threadStore.contains(QStringLiteral("stays")));

    removals.announce({QStringLiteral("thread"), {"unknown"}, false});
    EXPECT_FALSE(lastApplied);

    // An empty id set is never published.
    removals.announce({QStringLiteral("thread"), {}, false});
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.first(), placedOnly);
    QObject::disconnect(connection);
}

} // namespace tolvik
