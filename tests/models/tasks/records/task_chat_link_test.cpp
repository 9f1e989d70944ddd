#include "models/tasks/records/task_chat_link.h"

#include "models/tasks/records/task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskChatLinkRecord, ReadsDefaultsAndWritesItsKeysInOrder)
{
    const TaskChatLink link = TaskChatLink::fromJson(Json{{"task_id", "t"}, {"chat_room_id", "r"}});
    EXPECT_EQ(link.role, QStringLiteral("related"));
    EXPECT_EQ(link.source, QStringLiteral("link"));
    EXPECT_FALSE(link.createdBy || link.createdAt || link.kind);

    const Json full{{"task_id", "t"},         {"chat_room_id", "r"},
                    {"role", "primary"},      {"created_by", "u"},
                    {"created_at", "2026-01-01T10:00:00.000Z"}, {"source", "call"},
                    {"kind", "call"}};
    const TaskChatLink read = TaskChatLink::fromJson(full);
    EXPECT_EQ(read.kind, QStringLiteral("call"));
    EXPECT_EQ(read.createdAt, parseIsoStrict(u"2026-01-01T10:00:00Z"));
    EXPECT_EQ(read.toJson(), full);
    EXPECT_EQ(TaskChatLink::fromJson(link.toJson()), link);
}

TEST(TaskChatLinkRecord, UnknownKindsAndBadTimesReadAsNone)
{
    for (const Json& kind : {Json("meeting"), Json("Call"), Json(3)})
        EXPECT_FALSE(TaskChatLink::fromJson(Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"kind", kind}}).kind);
    EXPECT_EQ(TaskChatLink::fromJson(Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"kind", "email"}}).kind,
              QStringLiteral("email"));
    EXPECT_FALSE(TaskChatLink::fromJson(Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"created_at", "monday"}}).createdAt);
}

TEST(TaskChatLinkRecord, MissingIdsAndNonTextValuesFail)
{
    const Json bad[] = {
        Json{{"chat_room_id", "r"}},
        Json{{"task_id", "t"}, {"chat_room_id", 4}},
        Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"role", 1}},
        Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"created_by", true}},
        Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"created_at", 5}},
        Json{{"task_id", "t"}, {"chat_room_id", "r"}, {"source", Json::array()}},
        Json::array(),
    };
    for (const Json& json : bad)
        EXPECT_THROW(TaskChatLink::fromJson(json), TaskFormatError) << json.dump();
}

} // namespace
} // namespace tolvik
