#include "models/calls/incoming_call_texts.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant person(const QString& id, const QString& name, std::optional<QString> avatar = std::nullopt)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.avatar = std::move(avatar);
    return p;
}

TEST(IncomingCallTexts, AGroupRingNamesItsTitleAndCountsThePeopleBesideTheCaller)
{
    IncomingCallFacts facts;
    facts.callerId = QStringLiteral("caller");
    facts.callerName = QStringLiteral("Ada");
    facts.callTitle = QStringLiteral("Standup");
    facts.selfId = QStringLiteral("me");
    facts.participants = {person(QStringLiteral("caller"), QStringLiteral("Ada"), QStringLiteral("https://a/ada.png")),
                          person(QStringLiteral("me"), QStringLiteral("Me"))};
    for (int i = 1; i <= 5; ++i)
        facts.participants.append(person(QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i)));

    const IncomingCallTexts texts = incomingCallTexts(facts);
    EXPECT_EQ(texts.groupLine, QStringLiteral("Group: Standup"));
    EXPECT_EQ(texts.otherCallers.size(), 5) << "neither the caller nor the user";
    EXPECT_EQ(texts.shownCallers.size(), 4);
    EXPECT_EQ(texts.groupCount, QStringLiteral("Group call · 6 people"));
    EXPECT_EQ(texts.moreCount, QStringLiteral("+1 more"));
    EXPECT_EQ(texts.statusLine, QStringLiteral("Incoming group voice call - Standup"));
    EXPECT_EQ(texts.avatarUrl, QStringLiteral("https://a/ada.png")) << "the caller's own avatar from the people";
    EXPECT_TRUE(texts.group);
    EXPECT_EQ(incomingCardStatus(texts.group, false), QStringLiteral("Incoming call · Group..."));
    EXPECT_EQ(texts.acceptLabel, QStringLiteral("Accept"));
}

TEST(IncomingCallTexts, ADirectRingHasNoGroupLines)
{
    IncomingCallFacts facts;
    facts.callerId = QStringLiteral("caller");
    facts.callerName = QStringLiteral("Ada");
    facts.video = true;
    facts.roomName = QStringLiteral("Ada and me");
    facts.holdsActiveCall = true;
    const IncomingCallTexts texts = incomingCallTexts(facts);
    EXPECT_FALSE(texts.groupLine);
    EXPECT_FALSE(texts.roomTitle) << "a direct room's name is not a title";
    EXPECT_FALSE(texts.groupCount);
    EXPECT_EQ(texts.statusLine, QStringLiteral("Incoming Video Call..."));
    EXPECT_EQ(incomingCardStatus(texts.group, false), QStringLiteral("Incoming call..."));
    EXPECT_EQ(incomingCardStatus(texts.group, true), QStringLiteral("Connecting..."));
    EXPECT_EQ(texts.acceptLabel, QStringLiteral("Hold & Answer"));

    facts.directRoom = false;
    EXPECT_EQ(incomingCallTexts(facts).roomTitle, QStringLiteral("Ada and me"));
}

TEST(IncomingCallTexts, WorkspaceAndRingLayerLines)
{
    struct Case
    {
        std::optional<QString> team;
        std::optional<QString> subtitle;
    };
    for (const Case& c : {Case{QStringLiteral("DM"), QStringLiteral("Direct Message")},
                          Case{QStringLiteral("Acme"), QStringLiteral("from Acme workspace")},
                          Case{QString(), std::nullopt}, Case{std::nullopt, std::nullopt}})
        EXPECT_EQ(incomingWorkspaceSubtitle(c.team), c.subtitle) << c.team.value_or(QStringLiteral("<none>")).toStdString();

    EXPECT_EQ(ringDisplayName(QStringLiteral("Ada"), QStringLiteral("Standup"), QStringLiteral("Acme")),
              QStringLiteral("[Acme] Ada • Standup"));
    EXPECT_EQ(ringDisplayName(QStringLiteral("Ada"), QString(), QString()), QStringLiteral("Ada"));
    EXPECT_EQ(ringDisplayName(QStringLiteral("Ada"), QString(), QStringLiteral("DM")), QStringLiteral("[DM] Ada"));
}

} // namespace
} // namespace tolvik
