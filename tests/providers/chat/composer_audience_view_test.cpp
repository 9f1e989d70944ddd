#include "models/chat/rooms/chat_room.h"
#include "providers/chat/composer/composer_audience_view.h"

#include "models/mail/room_audience.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant audienceViewPerson(const QString& id, const QString& name, const QString& kind = QString(),
                                   bool external = false)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    if (!kind.isEmpty())
        person.actorKind = kind;
    if (external)
        person.membershipClass = QStringLiteral("external");
    return person;
}

// Ann (the viewer) in a room; "guests" gives it outside members, so External is its default.
ComposerAudienceFacts audienceViewFacts(bool guests)
{
    ComposerAudienceFacts facts;
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.name = QStringLiteral("Deals");
    room.hasExternalParticipants = guests;
    facts.room = room;
    facts.viewerInternal = true;
    facts.privateFeatureAvailable = true;
    facts.viewerId = QStringLiteral("u-ann");
    facts.roomParticipants = {audienceViewPerson(QStringLiteral("u-bo"), QStringLiteral("Bo Reyes")),
                              audienceViewPerson(QStringLiteral("u-gus"), QStringLiteral("Gus"), QString(), true)};
    facts.ownAgentIds = {QStringLiteral("a-mine")};
    return facts;
}

TEST(ComposerAudienceViewTest, AnInternalRoomWithoutTagsAndAPrivateReplyOfferNoChoice)
{
    const ComposerAudienceFacts internalRoom = audienceViewFacts(false);
    ComposerAudienceInputs inputs;
    inputs.composerFocused = true;
    inputs.text = QStringLiteral("hello");
    const std::optional<ComposerAudienceView> none = composerAudienceViewFor(internalRoom, inputs);
    EXPECT_FALSE(none);
    EXPECT_FALSE(composerExternalAudienceActive(none));
    EXPECT_EQ(composerPrivateRecipients(none, internalRoom.viewerId), std::nullopt);
    EXPECT_EQ(composerEmbedSendAudience(none), std::nullopt);

    // Even a room whose default is External: a private reply has no audience view at all.
    inputs.isPrivateReply = true;
    EXPECT_FALSE(composerAudienceViewFor(audienceViewFacts(true), inputs));
    // A viewer who is not internal in the room gets none either.
    inputs.isPrivateReply = false;
    ComposerAudienceFacts guestViewer = audienceViewFacts(true);
    guestViewer.viewerInternal = false;
    EXPECT_FALSE(composerAudienceViewFor(guestViewer, inputs));
}

TEST(ComposerAudienceViewTest, AnExternalRoomHidesThePickerUntilFocusedAndTheUsersPickWins)
{
    ComposerAudienceFacts facts = audienceViewFacts(true);
    ComposerAudienceInputs inputs;
    inputs.text = QStringLiteral("hello");
    std::optional<ComposerAudienceView> view = composerAudienceViewFor(facts, inputs);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->bar.visible);
    EXPECT_EQ(view->effective, ComposerAudience::external);
    EXPECT_TRUE(composerExternalAudienceActive(view));
    EXPECT_EQ(composerTypingAudience(view), std::nullopt);

    inputs.composerFocused = true;
    view = composerAudienceViewFor(facts, inputs);
    EXPECT_TRUE(view->bar.visible);
    facts.pick = ComposerAudience::internal;
    view = composerAudienceViewFor(facts, inputs);
    EXPECT_EQ(view->effective, ComposerAudience::internal);
    EXPECT_FALSE(composerExternalAudienceActive(view));
    EXPECT_EQ(composerTypingAudience(view), QStringLiteral("internal"));

    // Starting a thread from a message keeps it inside unless an outside person is tagged.
    facts.pick.reset();
    inputs.startingThread = true;
    EXPECT_EQ(composerAudienceViewFor(facts, inputs)->effective, ComposerAudience::internal);
}

TEST(ComposerAudienceViewTest, PrivateGoesToTheViewerFirstThenTheTaggedOnceEach)
{
    ComposerAudienceFacts facts = audienceViewFacts(false);
    ComposerAudienceInputs inputs;
    // The viewer tagged herself, then Bo; only names still in the text count.
    inputs.seatMentions = {audienceViewPerson(QStringLiteral("u-ann"), QStringLiteral("Ann")),
                           audienceViewPerson(QStringLiteral("u-bo"), QStringLiteral("Bo Reyes")),
                           audienceViewPerson(QStringLiteral("u-cy"), QStringLiteral("Cy"))};
    inputs.text = QStringLiteral("@Ann and @Bo Reyes look");
    facts.pick = ComposerAudience::private_;
    const std::optional<ComposerAudienceView> view = composerAudienceViewFor(facts, inputs);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->effective, ComposerAudience::private_);
    EXPECT_EQ(view->privateNames(), QStringList{QStringLiteral("Bo Reyes")});
    EXPECT_EQ(composerPrivateRecipients(view, facts.viewerId),
              (QStringList{QStringLiteral("u-ann"), QStringLiteral("u-bo")}));
    EXPECT_EQ(composerTypingAudience(view), QStringLiteral("internal"));

    // Tagging only the user's own agent proposes Private on its own.
    facts.pick.reset();
    inputs.seatMentions = {audienceViewPerson(QStringLiteral("a-mine"), QStringLiteral("Scout"), QStringLiteral("agent"))};
    inputs.text = QStringLiteral("@Scout sum up");
    EXPECT_EQ(composerAudienceViewFor(facts, inputs)->effective, ComposerAudience::private_);
    // Without the feature (or in a room that exists only here) it stays Internal.
    inputs.privateComposeAllowed = false;
    const std::optional<ComposerAudienceView> pending = composerAudienceViewFor(facts, inputs);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->effective, ComposerAudience::internal);
}

TEST(ComposerAudienceViewTest, EmbedRoomsNameTheirSidesAndSendExternalThroughTheOrdinaryPath)
{
    ComposerAudienceFacts facts = audienceViewFacts(false);
    facts.room->name.reset();
    EmbedRoomInfo embed;
    embed.group = EmbedRoomGroup::desk;
    facts.room->embed = embed;
    ComposerAudienceInputs inputs;
    std::optional<ComposerAudienceView> view = composerAudienceViewFor(facts, inputs);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->embedNames);
    EXPECT_EQ(view->embedNames->company, QStringLiteral("the company"));
    EXPECT_EQ(view->embedNames->staff, QStringLiteral("your team"));
    EXPECT_EQ(view->effective, ComposerAudience::external);
    EXPECT_FALSE(composerExternalAudienceActive(view));
    EXPECT_EQ(composerEmbedSendAudience(view), QStringLiteral("external"));

    facts.room->name = QStringLiteral("Acme desk");
    facts.room->embed->staffCompany = QStringLiteral("Tolvik");
    view = composerAudienceViewFor(facts, inputs);
    EXPECT_EQ(view->embedNames, (ComposerEmbedNames{QStringLiteral("Acme desk"), QStringLiteral("Tolvik")}));
}

TEST(ComposerAudienceViewTest, AnExternalSendNeedsAnOutcomeAndAnAddressWhereOneIsAsked)
{
    const std::optional<QString> none;
    const std::optional<QString> chosen = QStringLiteral("addr-1");
    EXPECT_FALSE(canSendExternally(std::nullopt, chosen));
    EXPECT_FALSE(canSendExternally(FromAddressOutcome::noneEligible, chosen));
    EXPECT_TRUE(canSendExternally(FromAddressOutcome::notRequired, none));
    EXPECT_FALSE(canSendExternally(FromAddressOutcome::resolved, none));
    EXPECT_TRUE(canSendExternally(FromAddressOutcome::resolved, chosen));
    EXPECT_FALSE(canSendExternally(FromAddressOutcome::choiceRequired, none));
    EXPECT_TRUE(canSendExternally(FromAddressOutcome::choiceRequired, chosen));
}

} // namespace
} // namespace tolvik
