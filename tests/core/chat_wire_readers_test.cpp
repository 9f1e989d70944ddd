#include "core/chat/chat_wire_readers.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant chatWireUtc(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

} // namespace

TEST(ChatWireReaders, ReadStringTakesFirstNonEmptyTextAndNeverConverts)
{
    const Json map = {{"a", ""}, {"b", "Ada"}, {"id", 42}, {"flag", true}};
    EXPECT_EQ(readString(map, {"a", "b"}), QStringLiteral("Ada"));
    EXPECT_EQ(readString(map, {"id"}), std::nullopt);
    EXPECT_EQ(readString(map, {"flag", "missing"}), std::nullopt);
    EXPECT_EQ(readActorId(Json{{"actor_id", ""}, {"user_id", "u1"}, {"id", "x"}}), QStringLiteral("u1"));
    EXPECT_EQ(readActorId(Json{{"id", 7}}), std::nullopt);
    EXPECT_EQ(readString(Json::array(), {"a"}), std::nullopt);
}

TEST(ChatWireReaders, ReadIntTruncatesNumbersOnly)
{
    const Json map = {{"pos", 3.9},      {"neg", -3.9},     {"text", "3"},   {"flag", true},
                      {"whole", 12},     {"nan", nullptr},  {"big", 1e300}};
    EXPECT_EQ(readInt(map, "pos"), 3);
    EXPECT_EQ(readInt(map, "neg"), -3);
    EXPECT_EQ(readInt(map, "text"), std::nullopt);
    EXPECT_EQ(readInt(map, "flag"), std::nullopt);
    EXPECT_EQ(readInt(map, "whole"), 12);
    EXPECT_EQ(readInt(map, "nan"), std::nullopt);
    EXPECT_EQ(readInt(map, "big"), std::nullopt);
    EXPECT_EQ(readInt(map, "missing"), std::nullopt);
    EXPECT_EQ(readSeconds(Json{{"call_duration", 90.9}}), std::chrono::seconds(90));
}

TEST(ChatWireReaders, ReadFieldWantsTheExactType)
{
    const Json map = {{"one", 1}, {"zero", 0}, {"yes", true}, {"text", "true"}};
    EXPECT_EQ(readField<bool>(map, "one"), std::nullopt);
    EXPECT_EQ(readField<bool>(map, "zero"), std::nullopt);
    EXPECT_EQ(readField<bool>(map, "yes"), true);
    EXPECT_EQ(readField<bool>(map, "text"), std::nullopt);
    EXPECT_EQ(readField<QString>(map, "text"), QStringLiteral("true"));
}

TEST(ChatWireReaders, ListsDecodeTextAndDropWrongElements)
{
    EXPECT_EQ(readStrings(Json("[\"a\",\"b\",3]")), QStringList({"a", "b"}));
    EXPECT_EQ(readStrings(Json("not json")), std::nullopt);
    EXPECT_EQ(readStrings(Json{{"a", 1}}), std::nullopt);
    EXPECT_EQ(readStrings(Json::array({"x", nullptr})), QStringList({"x"}));

    const auto empty = readMaps(Json::array());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    const auto maps = readMaps(Json("[{\"k\":1},2,\"s\",{\"k\":2}]"));
    ASSERT_TRUE(maps);
    ASSERT_EQ(maps->size(), 2u);
    EXPECT_EQ((*maps)[1]["k"], 2);
    EXPECT_EQ(readMaps(Json(5)), std::nullopt);
}

TEST(ChatWireReaders, ServerTimesWithoutZoneAreUtc)
{
    struct Case
    {
        const char* text;
        const char* appended;
    };
    for (const Case& c : {Case{"2025-03-01T10:00:00", "2025-03-01T10:00:00Z"},
                          Case{"2025-03-01T10:00:00+05:30", "2025-03-01T10:00:00+05:30"},
                          Case{"2025-03-01T10:00:00-0530", "2025-03-01T10:00:00-0530"},
                          Case{"2025-03-01T10:00:00z", "2025-03-01T10:00:00z"},
                          Case{"2025-03-01T10:00:00Z", "2025-03-01T10:00:00Z"}}) {
        EXPECT_EQ(withTimeZone(QString::fromLatin1(c.text)), QString::fromLatin1(c.appended)) << c.text;
    }
    // The offset must end the text: a trailing newline is not an offset.
    EXPECT_EQ(withTimeZone(QStringLiteral("2025-03-01T10:00:00+05:30\n")), QStringLiteral("2025-03-01T10:00:00+05:30\nZ"));

    EXPECT_EQ(parseServerUtc(QStringLiteral("2025-03-01T10:00:00+05:30")), chatWireUtc("2025-03-01T04:30:00Z"));
    EXPECT_EQ(parseServerUtc(QStringLiteral("2025-03-01T10:00:00")), chatWireUtc("2025-03-01T10:00:00Z"));
    EXPECT_THROW(parseServerUtc(QStringLiteral("yesterday")), ChatFormatError);

    const Json map = {{"at", "2025-03-01T10:00:00.123456"}, {"bad", "soon"}, {"num", 5}, {"empty", ""}};
    EXPECT_EQ(readServerUtc(map, "at"), chatWireUtc("2025-03-01T10:00:00.123456Z"));
    EXPECT_EQ(readServerUtc(map, "bad"), std::nullopt);
    EXPECT_EQ(readServerUtc(map, "num"), std::nullopt);
    EXPECT_EQ(readServerUtc(map, "empty"), std::nullopt);
}

TEST(ChatWireReaders, ActorKindAndPurposeBuiltSeat)
{
    EXPECT_EQ(readActorKind(Json{{"sender", {{"kind", "external"}}}, {"actor_kind", "agent"}}), std::nullopt);
    EXPECT_EQ(readActorKind(Json{{"actor_kind", "agent"}}), QStringLiteral("agent"));
    EXPECT_EQ(readActorKind(Json{{"actor", {{"actor_kind", "human"}}}}), QStringLiteral("human"));
    // The first object among the snapshot keys wins, even without the field.
    EXPECT_EQ(readActorField(Json{{"sender", "x"}, {"actor", {{"kind", "agent"}}}}, {"kind"}), QStringLiteral("agent"));

    EXPECT_TRUE(readPurposeBuiltSeat(Json{{"actor_kind", "agent"}, {"is_default", false}}));
    EXPECT_FALSE(readPurposeBuiltSeat(Json{{"actor_kind", "agent"}}));
    EXPECT_FALSE(readPurposeBuiltSeat(Json{{"actor_kind", "agent"}, {"is_default", 0}}));
    EXPECT_FALSE(readPurposeBuiltSeat(Json{{"actor_kind", "human"}, {"is_default", false}}));
}

TEST(ChatWireReaders, SmallHelpers)
{
    const Instant a = Instant::fromSeconds(10);
    const Instant b = Instant::fromSeconds(20);
    EXPECT_EQ(laterOf(a, b), b);
    EXPECT_EQ(laterOf(std::nullopt, a), a);
    EXPECT_EQ(laterOf(b, std::nullopt), b);
    EXPECT_EQ(laterOf(std::nullopt, std::nullopt), std::nullopt);

    EXPECT_TRUE(isVideoExtension(QStringLiteral("MOV")));
    EXPECT_TRUE(isVideoExtension(QStringLiteral("ogg")));
    EXPECT_FALSE(isVideoExtension(QStringLiteral("mp3")));
    EXPECT_TRUE(isAgentActor(QStringLiteral("agent")));
    EXPECT_FALSE(isAgentActor(QStringLiteral("Agent")));
    EXPECT_EQ(textOrNull(Json("")), std::nullopt);
    EXPECT_EQ(tryJsonDecode(QStringLiteral("{")), std::nullopt);
    EXPECT_TRUE(isTrueOrOne(Json{{"f", 1}}, "f"));
    EXPECT_FALSE(isTrueOrOne(Json{{"f", "true"}}, "f"));
}

} // namespace tolvik
