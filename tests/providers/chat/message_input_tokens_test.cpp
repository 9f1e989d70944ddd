#include "providers/chat/composer/composer_mention_people.h"

#include "models/user/user.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "support/fixtures/own_assistant_known.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant inputTokensPerson(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

struct InputTokensSent
{
    QString content;
    MessageType type;
    RoomSendOptions options;
};

// A window whose open room holds Ann, Ann Lee and the user's assistant, with a
// user cache of its own.
class MessageInputTokensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        identities = std::make_unique<GatewayIdentityService>(
            [](const QString&, auto) { return GatewayIdentityService::Remover([] {}); },
            [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
        const QList<ChatParticipant> room = {inputTokensPerson(QStringLiteral("u1"), QStringLiteral("Ann")),
                                             inputTokensPerson(QStringLiteral("u2"), QStringLiteral("Ann Lee")),
                                             inputTokensPerson(QStringLiteral("a1"), QStringLiteral("Ann's Wendo"))};
        window = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      chatParticipantsProvider.overrideWithValue(room),
                      signedInUserNameProvider.overrideWithValue(QStringLiteral("Ann")),
                      ownAssistantSharedNameProvider.inScope(),
                      userCacheProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<UserCacheNotifier>(users, userDisk, *identities);
                      })});
    }
    void TearDown() override
    {
        window.reset();
        test::waitForTask(userDisk.close());
    }

    void knowOwnAssistant()
    {
        test::knowOwnAssistant(*window, QStringLiteral("a1"), QStringLiteral("Buddy"));
    }

    StateContainer root;
    UserService users{BackendJsonClient(process_sign_in::tokenSource()), [] { return std::optional<SignedInUser>(); }};
    UserCacheHelper userDisk{QString()}; // nobody is signed in
    std::unique_ptr<GatewayIdentityService> identities;
    std::unique_ptr<StateContainer> window;
};

TEST_F(MessageInputTokensTest, ReadsTheRoomUnderCachedNamesAndTheOwnAssistantOnceKnown)
{
    ComposerMentionPeople people = readComposerMentionPeople(*window);
    ASSERT_EQ(people.participants.size(), 3);
    EXPECT_EQ(people.participants[0].name, QStringLiteral("Ann"));
    EXPECT_EQ(people.ownAssistant, std::nullopt);
    EXPECT_EQ(people.sharedAssistantName, QStringLiteral("Ann's Wendo"));

    UserCacheNotifier& cache = window->read(userCacheProvider);
    test::waitForTask(cache.hydrated());
    User renamed;
    renamed.id = QStringLiteral("u1");
    renamed.displayName = QStringLiteral("Ann Smith");
    cache.upsert(renamed);
    User nameless;
    nameless.id = QStringLiteral("u2");
    cache.upsert(nameless);
    knowOwnAssistant();

    people = readComposerMentionPeople(*window);
    EXPECT_EQ(people.participants[0].name, QStringLiteral("Ann Smith"));
    EXPECT_EQ(people.participants[1].name, QStringLiteral("Ann Lee"));
    ASSERT_TRUE(people.ownAssistant.has_value());
    EXPECT_EQ(people.ownAssistant->id, QStringLiteral("a1"));
    EXPECT_EQ(people.ownAssistant->name, QStringLiteral("Buddy"));
    EXPECT_TRUE(people.ownAssistant->isAgent());
    EXPECT_EQ(people.sharedAssistantName, QStringLiteral("Ann's Wendo"));
}

TEST_F(MessageInputTokensTest, TextAndCaptionsGoOutWithTokensAndTheirMentionList)
{
    knowOwnAssistant();
    QList<InputTokensSent> sent;
    MessageInputState::Callbacks callbacks;
    callbacks.onSendMessage = [&sent](QString content, MessageType type, RoomSendOptions options) {
        sent.append({content, type, options});
    };
    MessageInputState::Deps deps;
    deps.mentionPeople = composerMentionPeopleReader(*window);
    MessageInputState state(callbacks, deps);
    state.start(std::nullopt, QStringLiteral("me"));

    state.mentions().addSeatMention(inputTokensPerson(QStringLiteral("z1"), QStringLiteral("Zed")));
    state.userEdited(QStringLiteral(" @Ann Lee and @Zed, @Zed ask @Buddy "));
    state.sends().sendFromComposer();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].content,
              QStringLiteral("@[user:u2:Ann Lee] and @Zed, @[user:z1:Zed] ask @[user:a1:Ann's Wendo]"));
    ASSERT_TRUE(sent[0].options.mentions.has_value());
    const QList<MessageMention>& mentions = *sent[0].options.mentions;
    ASSERT_EQ(mentions.size(), 3);
    EXPECT_EQ(mentions[1].userId(), QStringLiteral("z1"));
    EXPECT_EQ(mentions[1].start(), 29);
    EXPECT_EQ(mentions[2].username(), QStringLiteral("Ann's Wendo"));
    EXPECT_EQ(mentions[2].end(), sent[0].content.size());

    // The picked person went with the sent text; the caption on the last file is tokenised too.
    PendingAttachment photo;
    photo.id = QStringLiteral("att_1_0");
    photo.type = MessageType::image;
    photo.fileName = QStringLiteral("a.png");
    photo.localFilePath = QStringLiteral("/tmp/a.png");
    state.stageAttachment(photo);
    state.sends().handleSubmitted(QStringLiteral("@Ann @Zed"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].content, QStringLiteral("@[user:u1:Ann] @Zed"));
    ASSERT_EQ(sent[1].options.mentions->size(), 1);
    EXPECT_EQ(sent[1].options.mentions->at(0).end(), 14);
}

} // namespace
} // namespace tolvik
