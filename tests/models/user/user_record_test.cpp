#include "models/user/blocked_person.h"
#include "models/user/suggested_person.h"
#include "models/user/user.h"
#include "models/user/user_status.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json userRecordJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

TEST(UserRecord, BareIdGivesDefaults)
{
    const User user = User::fromJson(userRecordJson(R"({"id":"u1"})"));
    EXPECT_EQ(user.id, QStringLiteral("u1"));
    EXPECT_EQ(user.email, QString());
    EXPECT_EQ(user.displayName, QStringLiteral("Unknown"));
    EXPECT_FALSE(user.avatarUrl);
    EXPECT_TRUE(user.phoneNumbers.isEmpty());
    EXPECT_FALSE(user.createdAt);
    EXPECT_FALSE(user.updatedAt);
    EXPECT_EQ(user.profileVersion, 0);
    EXPECT_FALSE(user.isPurposeBuilt);
    EXPECT_FALSE(user.isAgent());
}

TEST(UserRecord, DisplayNameRules)
{
    struct Case { const char* json; const char* name; };
    const Case cases[] = {
        {R"({"id":"u","email":"ann@x.io"})", "ann"},
        {R"({"id":"u","email":"ann@x.io","display_name":null})", "ann"},
        {R"({"id":"u","display_name":"  Bo Berg  "})", "Bo Berg"},
        {R"({"id":"u","display_name":"@handle"})", "@handle"},
        {R"({"id":"u","display_name":"   ","email":"ann@x.io"})", "Unknown"},
        {R"({"id":"u","display_name":"cy@host.org"})", "cy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(User::fromJson(userRecordJson(c.json)).displayName, QString::fromUtf8(c.name)) << c.json;
}

TEST(UserRecord, WrongTypesFailTheWholeRecord)
{
    const char* failing[] = {
        R"({"id":5})",
        R"({})",
        R"({"id":"u1","created_at":"yesterday"})",
        R"({"id":"u1","updated_at":12})",
        R"({"id":"u1","email":3})",
        R"({"id":"u1","display_name":true})",
        R"({"id":"u1","phone_numbers":"+1"})",
        R"({"id":"u1","phone_numbers":["+1",2]})",
        R"({"id":"u1","profile_version":"3"})",
        R"({"id":"u1","avatar_url":{}})",
        R"([])",
    };
    for (const char* json : failing)
        EXPECT_THROW(User::fromJson(userRecordJson(json)), UserFormatError) << json;
}

TEST(UserRecord, ReadsEveryField)
{
    const User user = User::fromJson(userRecordJson(
        R"({"id":"u1","email":"a@b.c","display_name":"Ann","avatar_url":"https://x/a.png","phone_numbers":["+1","+2"],
            "created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-02T10:00:00.5Z","actor_kind":"person",
            "standing":"outside","profile_version":3.9})"));
    EXPECT_EQ(user.avatarUrl, QStringLiteral("https://x/a.png"));
    EXPECT_EQ(user.phoneNumbers, (QStringList{QStringLiteral("+1"), QStringLiteral("+2")}));
    EXPECT_EQ(user.createdAt, parseIsoStrict(u"2024-05-01T10:00:00Z"));
    EXPECT_EQ(user.updatedAt, parseIsoStrict(u"2024-05-02T10:00:00.5Z"));
    EXPECT_EQ(user.actorKind, QStringLiteral("person"));
    EXPECT_EQ(user.standing, QStringLiteral("outside"));
    EXPECT_EQ(user.profileVersion, 3);
}

TEST(UserRecord, PurposeBuiltSeat)
{
    struct Case { const char* json; bool agent; bool purposeBuilt; };
    const Case cases[] = {
        {R"({"id":"a1","actor_kind":"agent","is_default":false})", true, true},
        {R"({"id":"a1","actor_kind":"agent"})", true, false},
        {R"({"id":"a1","actor_kind":"agent","is_default":true})", true, false},
        {R"({"id":"a1","actor_kind":"agent","is_default":0})", true, false},
        {R"({"id":"a1","sender_actor_kind":"agent","is_default":false})", false, true},
        {R"({"id":"a1","actor_kind":"agent","sender":{"kind":"external"},"is_default":false})", true, false},
        {R"({"id":"a1","actor":{"actor_kind":"agent"},"is_default":false})", false, true},
    };
    for (const Case& c : cases) {
        const User user = User::fromJson(userRecordJson(c.json));
        EXPECT_EQ(user.isAgent(), c.agent) << c.json;
        EXPECT_EQ(user.isPurposeBuilt, c.purposeBuilt) << c.json;
    }
}

TEST(UserRecord, ToJsonRoundTripDropsActorFields)
{
    const User agent = User::fromJson(userRecordJson(
        R"({"id":"a1","display_name":"Helper","actor_kind":"agent","is_default":false,"standing":"outside",
            "created_at":"2024-05-01T10:00:00.123456Z","profile_version":7})"));
    const Json json = agent.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "email", "display_name", "avatar_url", "phone_numbers", "created_at",
                                              "updated_at", "profile_version"}));
    EXPECT_TRUE(json["avatar_url"].is_null());
    EXPECT_TRUE(json["updated_at"].is_null());

    const User back = User::fromJson(json);
    EXPECT_EQ(back, agent);
    EXPECT_FALSE(back.isAgent());
    EXPECT_FALSE(back.isPurposeBuilt);
    EXPECT_FALSE(back.standing);
    EXPECT_EQ(back.createdAt, agent.createdAt);
    EXPECT_EQ(back.profileVersion, 7);
    EXPECT_EQ(back.displayName, QStringLiteral("Helper"));
}

TEST(UserRecord, EqualityIsTheIdAlone)
{
    User a;
    a.id = QStringLiteral("u1");
    a.displayName = QStringLiteral("Ann");
    User b = a;
    b.displayName = QStringLiteral("Bo");
    EXPECT_EQ(a, b);
    EXPECT_EQ(UserIdHash{}(a), UserIdHash{}(b));
    EXPECT_FALSE(a.sameFields(b));
    EXPECT_EQ(a.toString(), QStringLiteral("User(id: u1, email: , displayName: Ann)"));
}

TEST(UserRecord, CopyWithKeepsAndWithIdentityReplaces)
{
    User user;
    user.id = QStringLiteral("u1");
    user.displayName = QStringLiteral("Ann");
    user.avatarUrl = QStringLiteral("https://x/old.png");
    user.profileVersion = 2;

    const User kept = user.copyWith(std::nullopt, QStringLiteral("ann@x.io"));
    EXPECT_EQ(kept.avatarUrl, user.avatarUrl);
    EXPECT_EQ(kept.email, QStringLiteral("ann@x.io"));

    const User cleared = user.withIdentity(std::nullopt, QStringLiteral(" Annie "), 3);
    EXPECT_FALSE(cleared.avatarUrl);
    EXPECT_EQ(cleared.displayName, QStringLiteral("Annie"));
    EXPECT_EQ(cleared.profileVersion, 3);

    const User blankName = user.withIdentity(QStringLiteral("https://x/new.png"), QStringLiteral("  "), 4);
    EXPECT_EQ(blankName.displayName, QStringLiteral("Ann"));
    EXPECT_EQ(blankName.avatarUrl, QStringLiteral("https://x/new.png"));
    EXPECT_EQ(blankName.profileVersion, 4);
}

TEST(UserRecord, StatusTexts)
{
    EXPECT_EQ(userStatusText(UserStatus::inMeeting), QStringLiteral("UserStatus.inMeeting"));
    EXPECT_EQ(static_cast<int>(UserStatus::offline), 6);
    EXPECT_EQ(userActivityText(UserActivity::inCall), QStringLiteral("UserActivity.inCall"));
}

TEST(SuggestedPersonRecord, ReadsAndDefaults)
{
    const auto person = SuggestedPerson::fromJson(userRecordJson(
        R"({"user_id":"u1","call_id":"c1","avatar_url":"","call_ids":["", 4, "c2"],"display_name":null})"));
    ASSERT_TRUE(person);
    EXPECT_EQ(person->callIds, QStringList{QStringLiteral("c2")});
    EXPECT_FALSE(person->avatarUrl);
    EXPECT_EQ(person->displayName, QString());

    const auto single = SuggestedPerson::fromJson(userRecordJson(R"({"user_id":"u1","call_id":"c1"})"));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->callIds, QStringList{QStringLiteral("c1")});

    EXPECT_FALSE(SuggestedPerson::fromJson(userRecordJson(R"({"user_id":"","call_id":"c1"})")));
    EXPECT_FALSE(SuggestedPerson::fromJson(userRecordJson(R"({"user_id":"u1"})")));
    EXPECT_THROW(SuggestedPerson::fromJson(userRecordJson(R"({"user_id":"u1","call_id":"c1","call_ids":"c1"})")),
                 UserFormatError);
    EXPECT_THROW(SuggestedPerson::fromJson(userRecordJson(R"({"user_id":"u1","call_id":"c1","speaker":3})")),
                 UserFormatError);
}

TEST(SuggestedPersonRecord, SpeakerIsNameAndEquality)
{
    SuggestedPerson p = *SuggestedPerson::fromJson(
        userRecordJson(R"({"user_id":"u1","call_id":"c1","display_name":"Ann  Berg","speaker":"  ann berg "})"));
    EXPECT_TRUE(p.speakerIsName());
    p.speaker = QStringLiteral("Speaker 2");
    EXPECT_FALSE(p.speakerIsName());
    p.speaker = QStringLiteral("   ");
    EXPECT_TRUE(p.speakerIsName());

    SuggestedPerson q = p;
    EXPECT_EQ(p, q);
    EXPECT_EQ(SuggestedPersonHash{}(p), SuggestedPersonHash{}(q));
    q.callIds.append(QStringLiteral("c9"));
    EXPECT_NE(p, q);
}

TEST(BlockedPersonRecord, LenientTimeAndRoundTrip)
{
    const BlockedPerson bad = BlockedPerson::fromJson(
        userRecordJson(R"({"user_id":"u1","display_name":"Ann","blocked_at":"not a time"})"));
    EXPECT_FALSE(bad.blockedAt);
    EXPECT_EQ(bad.displayName, QStringLiteral("Ann"));
    EXPECT_THROW(BlockedPerson::fromJson(userRecordJson(R"({"user_id":1})")), UserFormatError);

    const BlockedPerson good = BlockedPerson::fromJson(
        userRecordJson(R"({"user_id":"u2","avatar_url":"https://x/a.png","blocked_at":"2024-05-01T10:00:00Z"})"));
    ASSERT_TRUE(good.blockedAt);
    EXPECT_EQ(BlockedPerson::fromJson(good.toJson()), good);
    EXPECT_EQ(good.toJson().dump(),
              R"({"user_id":"u2","display_name":null,"avatar_url":"https://x/a.png","blocked_at":"2024-05-01T10:00:00.000Z"})");
}

} // namespace
} // namespace tolvik
