#include "core/chat/composer_routing.h"
#include "core/chat/mention_tokens.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/composer_audience.h"
#include "models/chat/rooms/room_audience_permissions.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using CAud = ComposerAudience;
using CTag = TaggedActorKind;

ChatRoom composerAudienceRoom()
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.type = ChatRoomType::group;
    return room;
}

} // namespace

TEST(ComposerAudience, RoomDefaults)
{
    ChatRoom room = composerAudienceRoom();
    EXPECT_EQ(defaultAudienceOf(room), CAud::internal);
    room.hasInboundEmail = true; // e-mail guests write in
    EXPECT_EQ(defaultAudienceOf(room), CAud::external);
    room.externalSource = QStringLiteral("whatsapp");
    EXPECT_EQ(defaultAudienceOf(room), CAud::internal);
    room.externalSource = QStringLiteral("telegram");
    EXPECT_EQ(defaultAudienceOf(room), CAud::external);

    ChatRoom outbound = composerAudienceRoom();
    outbound.hasOutboundEmail = true;
    EXPECT_EQ(defaultAudienceOf(outbound), CAud::external);
    ChatRoom outsiders = composerAudienceRoom();
    outsiders.hasExternalParticipants = true;
    EXPECT_EQ(defaultAudienceOf(outsiders), CAud::external);

    ChatRoom desk = composerAudienceRoom();
    desk.embed = EmbedRoomInfo{};
    desk.embed->group = EmbedRoomGroup::desk;
    EXPECT_EQ(embedComposerOf(desk), EmbedComposer::desk);
    EXPECT_EQ(defaultAudienceOf(desk), CAud::external); // no outside flags needed
    desk.parentRoomId = QStringLiteral("p");
    EXPECT_EQ(defaultAudienceOf(desk), CAud::internal);

    ChatRoom notes = outsiders;
    notes.embed = EmbedRoomInfo{};
    notes.embed->group = EmbedRoomGroup::team;
    EXPECT_EQ(embedComposerOf(notes), EmbedComposer::notes);
    EXPECT_EQ(defaultAudienceOf(notes), CAud::internal);
    EXPECT_EQ(embedComposerOf(composerAudienceRoom()), std::nullopt);
}

TEST(ComposerAudience, Bars)
{
    struct Case
    {
        const char* name;
        bool focused;
        bool privateAllowed;
        CAud defaultAudience;
        QList<CTag> tagged;
        std::optional<EmbedComposer> embed;
        AudienceBar expected;
    };
    const QList<CAud> both = {CAud::internal, CAud::external};
    const Case cases[] = {
        {"external room, unfocused", false, true, CAud::external, {}, {}, {false, CAud::external, {}}},
        {"external room, focused", true, true, CAud::external, {}, {}, {true, CAud::external, both}},
        {"internal room, focused", true, true, CAud::internal, {}, {}, {false, CAud::internal, {}}},
        {"tagged, no private, internal room", true, false, CAud::internal, {CTag::ownAgent}, {},
         {false, CAud::internal, {}}},
        {"own agent only, private allowed", false, true, CAud::internal, {CTag::ownAgent}, {},
         {true, CAud::private_, {CAud::internal, CAud::private_}}},
        {"outside person wins over private", false, true, CAud::external, {CTag::ownAgent, CTag::externalPerson}, {},
         {true, CAud::external, {CAud::internal, CAud::external, CAud::private_}}},
        {"another agent is not private", false, true, CAud::internal, {CTag::ownAgent, CTag::agent}, {},
         {true, CAud::internal, {CAud::internal, CAud::private_}}},
        {"tagged in external room without private", false, false, CAud::external, {CTag::internalPerson}, {},
         {true, CAud::internal, both}},
        {"notes embed", true, true, CAud::external, {CTag::externalPerson}, EmbedComposer::notes,
         {false, CAud::internal, {}}},
        {"desk embed", false, false, CAud::external, {}, EmbedComposer::desk, {true, CAud::external, both}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audienceBarFor(c.focused, c.privateAllowed, c.defaultAudience, c.tagged, c.embed), c.expected) << c.name;
}

TEST(ComposerAudience, TaggedKinds)
{
    ChatParticipant person;
    person.id = QStringLiteral("u1");
    EXPECT_EQ(taggedActorKindOf(person, {QStringLiteral("u1")}), CTag::internalPerson); // only agents are own agents
    person.membershipClass = QStringLiteral("external");
    EXPECT_EQ(taggedActorKindOf(person, {}), CTag::externalPerson);
    ChatParticipant agent = person;
    agent.actorKind = QStringLiteral("agent");
    EXPECT_EQ(taggedActorKindOf(agent, {QStringLiteral("u1")}), CTag::ownAgent);
    EXPECT_EQ(taggedActorKindOf(agent, {QStringLiteral("u2")}), CTag::agent);
}

TEST(ComposerAudience, ThreadsStartInternalUnlessAnOutsiderIsTagged)
{
    const AudienceBar external{true, CAud::external, {CAud::internal, CAud::external}};
    EXPECT_EQ(startingThreadBar(external, {CTag::internalPerson}), (AudienceBar{true, CAud::internal, external.options}));
    EXPECT_EQ(startingThreadBar(external, {CTag::externalPerson}), external);
    const AudienceBar privateBar{true, CAud::private_, {CAud::internal, CAud::private_}};
    EXPECT_EQ(startingThreadBar(privateBar, {}), privateBar);
}

TEST(ComposerAudience, EffectiveAudience)
{
    const AudienceBar internalOnly{true, CAud::internal, {CAud::internal, CAud::private_}};
    const AudienceBar withExternal{true, CAud::private_, {CAud::internal, CAud::external, CAud::private_}};
    EXPECT_EQ(effectiveAudience(withExternal, true, std::nullopt, true, CAud::external), CAud::private_);
    EXPECT_EQ(effectiveAudience(withExternal, true, CAud::internal, true, CAud::external), CAud::internal);
    EXPECT_EQ(effectiveAudience(withExternal, true, CAud::external, true, CAud::internal), CAud::external); // the bar offers it
    EXPECT_EQ(effectiveAudience(internalOnly, true, CAud::external, true, CAud::internal), CAud::internal); // falls back
    EXPECT_EQ(effectiveAudience(AudienceBar{}, false, CAud::external, false, CAud::external), CAud::external);
    EXPECT_EQ(effectiveAudience(internalOnly, true, CAud::private_, true, CAud::internal), CAud::private_);
    EXPECT_EQ(effectiveAudience(internalOnly, false, CAud::private_, true, CAud::internal), CAud::internal); // nobody tagged
    EXPECT_EQ(effectiveAudience(internalOnly, true, CAud::private_, false, CAud::internal), CAud::internal); // not allowed
}

TEST(ComposerAudience, Wording)
{
    EXPECT_EQ(privateAudienceDescription({}), QStringLiteral("Only you see this."));
    EXPECT_EQ(privateAudienceDescription({QStringLiteral("Ann")}), QStringLiteral("Only you and Ann see this."));
    EXPECT_EQ(privateAudienceDescription({QStringLiteral("Ann"), QStringLiteral("Bo")}),
              QStringLiteral("Only you and Ann and Bo see this."));
    EXPECT_EQ(privateAudienceDescription({QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")}),
              QStringLiteral("Only you and Ann, Bo and Cy see this."));

    EXPECT_FALSE(showsAudienceLabel(QStringLiteral("external"), CAud::external));
    EXPECT_TRUE(showsAudienceLabel(QStringLiteral("private"), CAud::external));
    EXPECT_TRUE(showsAudienceLabel(std::nullopt, CAud::internal)); // an absent audience always counts as different
    EXPECT_FALSE(showsAudienceLabel(QStringLiteral("internal"), CAud::internal));
}

TEST(ComposerRouting, AddressOfTheAssistantBarText)
{
    const QString ann = buildMentionToken(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ann"));
    const QString bo = buildMentionToken(QStringLiteral("user"), QStringLiteral("u2"), QStringLiteral("Bo"));
    const QString task = buildMentionToken(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Ship"));
    const QString doc = buildMentionToken(QStringLiteral("document"), QStringLiteral("d1"), QStringLiteral("Spec"));
    const QString group = groupMentionToken(QStringLiteral("team1"), QStringLiteral("Design"));
    using K = ComposerAddressKind;
    struct Case
    {
        QString text;
        ComposerAddress expected;
    };
    const Case cases[] = {
        {QStringLiteral("  /summarize ") + ann, {K::command, std::nullopt, {}}},
        {QStringLiteral(" ") + ann + QStringLiteral(" hi"), {K::person, QStringLiteral("u1"), {}}},
        {QStringLiteral("hi ") + ann, {K::wendo, std::nullopt, {}}},
        {group + QStringLiteral(" ") + ann, {K::wendo, std::nullopt, {}}},
        {task + QStringLiteral(" ") + ann + QStringLiteral(" and ") + ann + bo,
         {K::task, QStringLiteral("t1"), {QStringLiteral("u1"), QStringLiteral("u2")}}},
        {doc + QStringLiteral(" look"), {K::document, QStringLiteral("d1"), {}}},
        {QStringLiteral("plain text"), {K::wendo, std::nullopt, {}}},
        {QString(), {K::wendo, std::nullopt, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composerAddress(c.text), c.expected) << c.text.toStdString();
    EXPECT_TRUE(isSlashCommand(QStringLiteral("\t/x")));
    EXPECT_FALSE(isSlashCommand(QStringLiteral("a /x")));
}

TEST(ComposerRouting, PageTokens)
{
    EXPECT_EQ(pageMentionToken(QStringLiteral("t1"), true, QStringLiteral("  Ship it ")),
              buildMentionToken(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Ship it")));
    const QString blank = pageMentionToken(QStringLiteral("d:1"), false, QStringLiteral("  "));
    EXPECT_EQ(blank, buildMentionToken(QStringLiteral("doc"), QStringLiteral("d:1"), QStringLiteral("Untitled")));
    const QList<MentionToken> parsed = parseMentionTokens(blank);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed[0].id, QStringLiteral("d:1"));
}

TEST(RoomAudiencePermissions, PromotingAnOutsideMember)
{
    const QHash<QString, TeamMemberRole> roles = {{QStringLiteral("u1"), TeamMemberRole::member},
                                                  {QStringLiteral("g1"), TeamMemberRole::guest}};
    const std::optional<QString> team = QStringLiteral("team1");
    EXPECT_TRUE(canPromoteToInternal(false, roles, team, QStringLiteral("u1")));
    EXPECT_FALSE(canPromoteToInternal(false, roles, team, QStringLiteral("g1")));
    EXPECT_FALSE(canPromoteToInternal(false, roles, team, QStringLiteral("stranger")));
    EXPECT_FALSE(canPromoteToInternal(false, std::nullopt, team, QStringLiteral("u1"))); // still loading
    EXPECT_TRUE(canPromoteToInternal(false, std::nullopt, std::nullopt, QStringLiteral("x")));
    EXPECT_FALSE(canPromoteToInternal(true, roles, std::nullopt, QStringLiteral("u1")));
    EXPECT_FALSE(canPromoteToInternal(false, roles, std::nullopt, QString()));
}

} // namespace tolvik
