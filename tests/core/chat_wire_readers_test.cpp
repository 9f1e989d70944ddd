#include "core/chat/chat_wire_readers.h"

#include "utils/time/iso_time.h"

#include <QRegularExpression>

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

// The zone test reads only the end of the text; it must answer exactly as the
// pattern "[+-]\d{2}:?\d{2}" anchored at the end (or a final Z/z) does, for any text.
TEST(ChatWireReaders, ZoneSuffixAgreesWithThePatternOnAnyText)
{
    static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:?\\d{2}\\z"));
    const auto reference = [](const QString& text) {
        return text.endsWith(u'Z') || text.endsWith(u'z') || offset.match(text).hasMatch() ? text : text + u'Z';
    };
    QStringList texts = {
        "", "Z", "+", "+0", "+02", "+020", "+0200", "-0200", "+02:00", "02:00", "0200", ":0200", "+02:0",
        "+2:00", "++02:00", "+02::00", "+02:000", "T+02:00", "x-12:34", "2025-03-01", "20250301", "-05-01",
        "2025-03-01T10:00:00.1234567+05:30", "2025-03-01T10:00:00-0530 ", "2025-03-01T10:00:00+05:3a",
        "2025-03-01T10:00:00+\u0665\u0660:00", "2025-03-01T10:00:00\u00b10200", "+0200Z", "+0200z", "\n+0200",
    };
    // Every short text over the characters that matter, so lengths 4..6 and each slot are covered.
    const QString alphabet = QStringLiteral("+-:0Zx");
    for (int length = 1; length <= 6; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i)
            combinations *= int(alphabet.size());
        for (int n = 0; n < combinations; ++n) {
            QString text;
            for (int i = 0, rest = n; i < length; ++i, rest /= int(alphabet.size()))
                text += alphabet[rest % alphabet.size()];
            texts.append(text);
        }
    }
    for (const QString& text : texts)
        EXPECT_EQ(withTimeZone(text), reference(text)) << text.toStdString();
}

TEST(ChatWireReaders, ServerTimeShapesReadAsTheSameInstant)
{
    struct Case
    {
        const char* text;
        const char* utc; // null: unreadable
    };
    const Case cases[] = {
        {"2025-03-01T10:00:00Z", "2025-03-01T10:00:00Z"},
        {"2025-03-01T10:00:00.1Z", "2025-03-01T10:00:00.100Z"},
        {"2025-03-01T10:00:00.123456+00:00", "2025-03-01T10:00:00.123456Z"},
        {"2025-03-01T10:00:00.123456789+00:00", "2025-03-01T10:00:00.123456Z"},
        {"2025-03-01T10:00:00.+00:00", nullptr},
        {"2025-03-01 10:00:00.5+02", nullptr}, // "+02" alone is no zone to the server rule: "Z" follows it
        {"2025-03-01 10:00:00.5+0200", "2025-03-01T08:00:00.500Z"},
        {"2025-03-01T00:30:00-05:30", "2025-03-01T06:00:00Z"},
        {"2025-03-01T10:00", "2025-03-01T10:00:00Z"},
        {"2025-03-01", nullptr}, // a date alone gets "Z" too, which no date-time reads
        {"2024-02-29T23:59:59.999999z", "2024-02-29T23:59:59.999999Z"},
        {"2025-02-29T10:00:00Z", nullptr},
        {"2025-03-01T24:00:00Z", nullptr},
        {"2025-03-01T10:00:00+24:00", nullptr},
        {"2025-03-01T10:00:00+05:30 ", nullptr}, // Z lands after the space
        {" 2025-03-01T10:00:00", "2025-03-01T10:00:00Z"},
        {"10:00:00", nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const Json map = {{"at", c.text}};
        if (!c.utc) {
            EXPECT_EQ(readServerUtc(map, "at"), std::nullopt) << c.text;
            EXPECT_THROW(parseServerUtc(text), ChatFormatError) << c.text;
            continue;
        }
        EXPECT_EQ(readServerUtc(map, "at"), chatWireUtc(c.utc)) << c.text;
        EXPECT_EQ(parseServerUtc(text), chatWireUtc(c.utc)) << c.text;
    }
}

TEST(ChatWireReaders, ActorFieldsReadTheFirstSnapshotInPlace)
{
    const Json map = {{"actor", {{"id", "a1"}}}, {"sender", "not an object"}, {"sender_actor", {{"id", "s1"}}}};
    const Json* snapshot = findActorSnapshot(map);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot, &map.at("actor"));
    EXPECT_EQ(readActorField(map, {"name", "id"}), QStringLiteral("a1"));
    EXPECT_EQ(actorSnapshot(map), map.at("actor"));
    EXPECT_EQ(findActorSnapshot(Json{{"sender", nullptr}}), nullptr);
    EXPECT_EQ(findActorSnapshot(Json::array()), nullptr);
    EXPECT_EQ(readActorField(Json{{"sender", Json::object()}}, {"id"}), std::nullopt);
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
