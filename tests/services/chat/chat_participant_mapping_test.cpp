#include "services/chat/chat_participant_mapping.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(MapToChatParticipant, ReadsARosterEntry)
{
    const ChatParticipant p = mapToChatParticipant(Json{{"user_id", "u1"},
                                                        {"user_name", "Ann"},
                                                        {"user_avatar", "a.png"},
                                                        {"is_online", true},
                                                        {"is_muted", 1},
                                                        {"last_seen", "2025-03-01T10:00:00Z"},
                                                        {"joined_at", "not a time"},
                                                        {"access_level", "view"},
                                                        {"internal_visible_from", "-infinity"},
                                                        {"external_visible_from", "infinity"},
                                                        {"actor_kind", "agent"},
                                                        {"is_default", false}});
    EXPECT_EQ(p.id, QStringLiteral("u1"));
    EXPECT_EQ(p.name, QStringLiteral("Ann"));
    EXPECT_EQ(p.avatar, QStringLiteral("a.png"));
    EXPECT_EQ(p.isOnline, true);
    EXPECT_EQ(p.isMuted, std::nullopt);
    EXPECT_EQ(p.lastSeen, parseIsoStrict(QStringLiteral("2025-03-01T10:00:00Z")));
    EXPECT_EQ(p.joinedAt, std::nullopt);
    EXPECT_EQ(p.membershipClass, QStringLiteral("internal"));
    EXPECT_FALSE(p.canPost());
    ASSERT_TRUE(p.seatFloors);
    EXPECT_EQ(p.seatFloors->internalVisibleFrom, seatFloorOpen());
    EXPECT_EQ(p.seatFloors->actorId, QStringLiteral("u1"));
    EXPECT_TRUE(p.isAgent());
    EXPECT_TRUE(p.purposeBuiltSeat);

    const ChatParticipant bare = mapToChatParticipant(Json::object());
    EXPECT_EQ(bare.id, QString());
    EXPECT_EQ(bare.accessLevel, QStringLiteral("participate"));
    EXPECT_EQ(bare.seatFloors, std::nullopt);

    EXPECT_THROW(mapToChatParticipant(Json{{"last_seen", "yesterday"}}), ChatFormatError);
    // Zone-less roster times are local times.
    EXPECT_EQ(mapToChatParticipant(Json{{"joined_at", "2025-03-01T10:00:00"}}).joinedAt,
              parseIsoStrict(QStringLiteral("2025-03-01T10:00:00"), ZonelessAs::Local));
}

} // namespace tolvik
