#include "core/chat/pending_room_ids.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(PendingRoomIds, MadeIdsAreRecognisedByKind)
{
    const Instant at = Instant::fromMicros(1714557600123456);
    EXPECT_EQ(pendingDraftRoomId(at), QStringLiteral("pending-room:1714557600123456"));
    EXPECT_EQ(pendingStandaloneRoomId(at), QStringLiteral("pending-standalone:1714557600123456"));
    EXPECT_EQ(pendingThreadRoomId(QStringLiteral("m-42")), QStringLiteral("pending-thread:m-42"));

    struct Case
    {
        const char* id;
        bool pending;
        bool draft;
    };
    const Case cases[] = {
        {"pending-room:1714557600123456", true, true},
        {"pending-thread:m-42", true, false},
        {"pending-standalone:1714557600123456", true, false},
        {"pending-room", false, false},        // no colon after the prefix
        {"pending-thread", false, false},
        {"Pending-Room:1", false, false},      // the prefixes are case-sensitive
        {"PENDING-THREAD:m1", false, false},
        {"room-pending-room:1", false, false}, // only a prefix counts
        {"", false, false},
        {"4f0c2a7e-room", false, false},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(isPendingRoomId(id), c.pending) << c.id;
        EXPECT_EQ(isDraftRoomId(id), c.draft) << c.id;
    }
}

} // namespace tolvik
