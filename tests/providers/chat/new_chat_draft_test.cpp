#include "providers/chat/composer/new_chat_draft_notifier.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "providers/assistant/own_assistant.h"
#include "providers/drafts/drafts_notifier.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

User newChatDraftPerson(const QString& id, const QString& name, bool agent = false, bool purposeBuilt = false)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.email = id + QStringLiteral("@example.com");
    if (agent)
        user.actorKind = QStringLiteral("agent");
    user.isPurposeBuilt = purposeBuilt;
    return user;
}

} // namespace

class NewChatDraftTest : public ChatHolderFixture
{
protected:
    NewChatDraftTest() : ChatHolderFixture({.listPeople = true}) {}

    NewChatDraftNotifier& drafts(ChatHolderProbe& notifier)
    {
        NewChatDraftNotifier& holder = notifier.actions().newChatDraft();
        holder.conversationLookup = [this](QStringList ids, QStringList addresses,
                                           std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
            lookups.append(ids + addresses);
            co_return lookupAnswer;
        };
        return holder;
    }
    std::optional<Json> storedFor(const QString& userId)
    {
        const std::optional<QString> text = prefs.getString(NewChatDraftNotifier::storageKey(userId));
        if (!text)
            return std::nullopt;
        return Json::parse(text->toStdString());
    }

    QList<QStringList> lookups;
    std::optional<QString> lookupAnswer;
};

TEST_F(NewChatDraftTest, TheDraftIsStoredPerUserAndNeverUnderAnotherAccount)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    NewChatDraftNotifier& holder = drafts(notifier);
    holder.begin();
    holder.add(newChatDraftPerson(bob.userId, QStringLiteral("Bob")));
    const QString adaDraft = holder.state().draft->id;
    ASSERT_TRUE(storedFor(ada.userId));
    EXPECT_EQ((*storedFor(ada.userId))["to"][0]["id"], bob.userId.toStdString());

    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.signedInUserId() == std::optional<QString>(bob.userId); }));

    // Bob starts with nothing of ada's, and his edits stay under his own key.
    EXPECT_FALSE(holder.state().draft);
    holder.add(newChatDraftPerson(QStringLiteral("u-carol"), QStringLiteral("Carol")));
    holder.setName(QStringLiteral("not ada's"));
    EXPECT_FALSE(storedFor(bob.userId));
    holder.begin();
    holder.add(newChatDraftPerson(QStringLiteral("u-carol"), QStringLiteral("Carol")));
    ASSERT_TRUE(storedFor(bob.userId));
    EXPECT_EQ((*storedFor(bob.userId))["to"][0]["id"], "u-carol");
    EXPECT_EQ((*storedFor(ada.userId))["to"].size(), 1u);
    EXPECT_EQ((*storedFor(ada.userId))["to"][0]["id"], bob.userId.toStdString());

    // Ada's draft comes back with her.
    test::waitForTask(client->signInWithPassword(ada.email, ada.password));
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().draft && holder.state().draft->id == adaDraft; }));
    EXPECT_EQ(holder.state().draft->to.first().id, bob.userId);
}

TEST_F(NewChatDraftTest, RecipientsNamesAndLookupsFollowTheDraftsKind)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    NewChatDraftNotifier& holder = drafts(notifier);
    lookupAnswer = QStringLiteral("room-found");
    holder.begin();
    holder.add(newChatDraftPerson(QStringLiteral("agent-generic"), QStringLiteral("Helper"), true));
    holder.add(newChatDraftPerson(QStringLiteral("agent-built"), QStringLiteral("Builder"), true, true));
    // The generic agent made way; the purpose-built one stays.
    QStringList ids;
    for (const User& user : holder.state().draft->to)
        ids.append(user.id);
    EXPECT_EQ(ids, QStringList{QStringLiteral("agent-built")});

    holder.add(newChatDraftPerson(bob.userId, QStringLiteral("Bob")));
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().draft->existingRoomId.has_value(); }));
    const int looked = int(lookups.size());
    EXPECT_FALSE((*storedFor(ada.userId)).contains("existing_room_id"));

    // The same recipient again changes nothing and looks up nothing.
    holder.add(newChatDraftPerson(bob.userId, QStringLiteral("Bob")));
    test::drainEvents();
    EXPECT_EQ(lookups.size(), looked);

    // A name makes it a named room: no lookup, the found room forgotten; clearing it looks up again.
    holder.setName(QStringLiteral("Crew"));
    test::drainEvents();
    EXPECT_FALSE(holder.state().draft->existingRoomId);
    EXPECT_EQ(lookups.size(), looked);
    holder.setName(QString());
    ASSERT_TRUE(test::pumpUntil([&] { return lookups.size() == looked + 1; }));
}

TEST_F(NewChatDraftTest, DiscardingDropsTheStoredDraftItsComposerTextAndLateLookups)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    NewChatDraftNotifier& holder = notifier.actions().newChatDraft();
    Completer<std::optional<QString>> answer;
    holder.conversationLookup = [&answer](QStringList, QStringList, std::optional<QString>) {
        return answer.task();
    };
    const NewChatDraft draft = holder.begin();
    scope->read(draftsNotifierProvider).setText(draft.id, QStringLiteral("hello"));
    holder.add(newChatDraftPerson(bob.userId, QStringLiteral("Bob")));

    holder.discard(draft.id);
    answer.complete(QStringLiteral("room-late"));
    test::drainEvents();

    EXPECT_FALSE(holder.state().draft);
    EXPECT_FALSE(storedFor(ada.userId));
    EXPECT_TRUE(scope->read(draftsNotifierProvider).state().draftsByChatId.value(draft.id).isEmpty());
    // A new draft of the same workspace starts fresh.
    EXPECT_TRUE(holder.begin().to.isEmpty());
    EXPECT_FALSE(holder.state().draft->existingRoomId);
}

TEST_F(NewChatDraftTest, AStoredDraftIsRestoredOnlyWhenItsIdIsADraftId)
{
    struct Case
    {
        const char* id;
        bool restored;
    };
    for (const Case& c : {Case{"pending-room:1700000000000000", true}, Case{"room-1", false}}) {
        SCOPED_TRACE(c.id);
        prefs.setString(NewChatDraftNotifier::storageKey(ada.userId),
                        QString::fromStdString(Json{{"id", c.id}, {"team_id", nullptr}, {"to", Json::array()},
                                                    {"name", "Kept"}, {"visibility", "workspace"}}
                                                   .dump()));
        ChatHolderProbe& notifier = signedInHolder(false);
        EXPECT_EQ(notifier.actions().newChatDraft().state().draft.has_value(), c.restored);
        chat.reset();
    }
}

TEST_F(NewChatDraftTest, OpeningTheRoomFollowsTheKindAndKeepsTheDraft)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    NewChatDraftNotifier& holder = drafts(notifier);
    const NewChatDraft empty = holder.begin();
    try {
        test::waitForTask(holder.openRoom(empty.id));
        ADD_FAILURE() << "no assistant home";
    } catch (const SendStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("no assistant home"));
    }
    EXPECT_THROW(test::waitForTask(holder.openRoom(QStringLiteral("pending-room:0"))), SendStateError);

    holder.add(newChatDraftPerson(bob.userId, QStringLiteral("Bob")));
    const ChatRoom room = test::waitForTask(holder.openRoom(empty.id));
    EXPECT_EQ(room.type, ChatRoomType::direct);
    EXPECT_TRUE(room.participantIds.contains(bob.userId));
    EXPECT_EQ(int(backend->requestsTo(QStringLiteral("/api/v1/chat/direct"), "POST").size()), 1);
    EXPECT_TRUE(holder.state().draft);
}

} // namespace tolvik
