#include "core/chat/thread_reference.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(ThreadReference, ReadsVersionOneWithDefaults)
{
    Json metadata = {{"thread_reference", {{"v", 1}, {"thread_room_id", "r1"}, {"message_count", 3.0}}}};
    auto reference = ThreadReference::fromMetadata(&metadata);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->kind, ThreadReferenceKind::pointer);
    EXPECT_EQ(reference->threadRoomId, QStringLiteral("r1"));
    EXPECT_EQ(reference->title, QStringLiteral("a conversation"));
    EXPECT_EQ(reference->preview, QString());
    EXPECT_EQ(reference->messageCount, 0); // a floating count is absent

    metadata["thread_share"] = {{"by", "u"}};
    metadata["thread_reference"]["title"] = "Launch";
    metadata["thread_reference"]["preview"] = "last words";
    metadata["thread_reference"]["message_count"] = 3;
    reference = ThreadReference::fromMetadata(&metadata);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->kind, ThreadReferenceKind::share);
    EXPECT_EQ(reference->title, QStringLiteral("Launch"));
    EXPECT_EQ(reference->preview, QStringLiteral("last words"));
    EXPECT_EQ(reference->messageCount, 3);

    metadata["thread_share"] = nullptr;
    EXPECT_EQ(ThreadReference::fromMetadata(&metadata)->kind, ThreadReferenceKind::pointer);
}

TEST(ThreadReference, RefusesOtherShapes)
{
    const Json refused[] = {
        Json{{"thread_reference", {{"v", 2}, {"thread_room_id", "r1"}}}},
        Json{{"thread_reference", {{"thread_room_id", "r1"}}}},
        Json{{"thread_reference", {{"v", 1}, {"thread_room_id", 12}}}},
        Json{{"thread_reference", {{"v", 1}, {"thread_room_id", ""}}}},
        Json{{"thread_reference", "r1"}},
        Json::object(),
    };
    for (const Json& metadata : refused)
        EXPECT_FALSE(ThreadReference::fromMetadata(&metadata)) << metadata.dump();
    EXPECT_FALSE(ThreadReference::fromMetadata(nullptr));
}

} // namespace tolvik
