#include "models/chat/rooms/chat_participant.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/whatsapp_chats_notifier.h"
#include "screens/chat_list/chat_row_menu.h"
#include "providers/chat/rooms/chat_row_calls.h"
#include "services/connectors/whatsapp_api_service.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/ui/snack_window.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/common/snack_bar.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace tolvik {
namespace {

QStringList chatRowMenuLabels(const ChatRoom& room, ChatRowMenuFacts facts = {})
{
    QStringList labels;
    for (const ChatRowMenuEntry& entry : chatRowMenuEntries(room, facts))
        labels.append(entry.label);
    return labels;
}

TEST(ChatRowMenuEntriesTest, EndsByWhatTheRoomOffers)
{
    ChatRoom direct = chatHolderRoom(QStringLiteral("d"));
    ChatRoom group = chatHolderRoom(QStringLiteral("g"), ChatRoomType::group);
    ChatRoom external = group;
    external.externalSource = QStringLiteral("whatsapp");
    ChatRoom left = group;
    left.leftAt = Instant::fromMicros(1);
    ChatRoom emptySource = group;
    emptySource.externalSource = QString();

    struct Case
    {
        const char* name;
        ChatRoom room;
        QStringList tail;
    };
    const QList<Case> cases = {
        {"direct", direct, {"Clear Chat", "Block User", "Delete chat"}},
        {"group that can be left", group, {"Clear Chat", "Leave group"}},
        {"group with an empty source", emptySource, {"Clear Chat", "Leave group"}},
        {"group fed from outside", external, {"Clear Chat", "Delete chat"}},
        {"group already left", left, {"Clear Chat", "Delete chat"}},
    };
    for (const Case& c : cases) {
        const QStringList labels = chatRowMenuLabels(c.room);
        EXPECT_EQ(labels.mid(labels.size() - c.tail.size()), c.tail) << c.name;
        EXPECT_EQ(labels.mid(0, 3), (QStringList{"Pin Chat", "Mute Chat", "Archive"})) << c.name;
    }
}

TEST(ChatRowMenuEntriesTest, TogglesFollowThePinMuteArchiveAndSection)
{
    ChatRoom room = chatHolderRoom(QStringLiteral("g"), ChatRoomType::group);
    room.notificationSettings.insert(QStringLiteral("muted"), true);
    EXPECT_EQ(chatRowMenuLabels(room, {true, true, false}).mid(0, 4),
              (QStringList{"Unpin Chat", "Unmute Chat", "Unarchive", "Clear Chat"}));

    // The move entry needs the gate; its direction follows the section, else the default section.
    ChatRoom plain = chatHolderRoom(QStringLiteral("p"), ChatRoomType::group);
    EXPECT_FALSE(chatRowMenuLabels(plain).join(u'|').contains(QStringLiteral("Move to")));
    EXPECT_EQ(chatRowMenuLabels(plain, {false, false, true}).at(3), QStringLiteral("Move to Updates"));
    plain.defaultListSection = ChatListSection::updates;
    EXPECT_EQ(chatRowMenuLabels(plain, {false, false, true}).at(3), QStringLiteral("Move to Inbox"));
    plain.listSection = ChatListSection::inbox;
    EXPECT_EQ(chatRowMenuLabels(plain, {false, false, true}).at(3), QStringLiteral("Move to Updates"));

    const QList<ChatRowMenuEntry> entries = chatRowMenuEntries(plain, {false, false, true});
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].destructive, i >= 4) << entries[i].label.toStdString();

    // Archive and the moves wear their lens's icon, so each lens keeps one.
    EXPECT_EQ(entries.at(2).icon, chatListLensIcon(ChatListLens::archived));
    EXPECT_EQ(entries.at(3).icon, chatListLensIcon(ChatListLens::updates));
    plain.listSection = ChatListSection::updates;
    EXPECT_EQ(chatRowMenuEntries(plain, {false, false, true}).at(3).icon, chatListLensIcon(ChatListLens::inbox));
}

// A link that confirms whatever it is asked.
class ConfirmingWhatsAppLink final : public WhatsAppApiService
{
public:
    QCoro::Task<WhatsAppChatSyncResult> setChatSync(QList<WhatsAppChatSelection> chats,
                                                    std::optional<WhatsAppHistoryImport>) override
    {
        asked += chats;
        co_return WhatsAppChatSyncResult{};
    }
    QList<WhatsAppChatSelection> asked;
};

// The rosters the chat state knows, by room.
using ChatRowMenuTestRosters = ValueNotifier<QHash<QString, QList<ChatParticipant>>>;
const Provider<ChatRowMenuTestRosters> chatRowMenuTestRosters{
    "chatRowMenuTestRosters", [](StateContainer&) { return std::make_unique<ChatRowMenuTestRosters>(); }};

struct ChatRowShownSnack
{
    QString text;
    QString action;
    SnackBarTone tone = SnackBarTone::plain;
};

// Ada signed in over the stand-in, the chat state of a widget container
// listing the fixture's direct room and group, snack bars in a shown window.
class ChatRowMenuTest : public ChatHolderFixture
{
protected:
    ChatRowMenuTest() : ChatHolderFixture(Setup{true, true, true}) {}

    void SetUp() override
    {
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        widgets = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<SupabaseAuthServiceHolder>(service);
                      }),
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                      chatProvider.overrideWith([this](StateContainer& c) {
                          auto holder = std::make_unique<ChatHolderProbe>(c, holderOptions());
                          holder->_hooks.loadChatRooms = [] {};
                          return holder;
                      }),
                      whatsAppChatsProvider.overrideWith([this](StateContainer&) {
                          WhatsAppChatsNotifier::Deps deps;
                          deps.service = &chatsLink;
                          deps.events = chatsEvents.source();
                          deps.onConnect = chatsEvents.reconnects();
                          return std::make_unique<WhatsAppChatsNotifier>(std::move(deps));
                      }),
                      // The account's link the removal stops syncing through.
                      whatsAppApiServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<AccountServiceNotifier<WhatsAppApiService>>(&leastLink);
                      }),
                      chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString& room) {
                          return ComputedNotifier<QList<ChatParticipant>>::create(
                              c, [room](Watch& w) { return w.watch(chatRowMenuTestRosters).value(room); });
                      }),
                  });
        AuthNotifier& auth = widgets->read(authProvider);
        ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
        widgets->read(chatProvider);
        test::drainEvents();
        quiesce();
        direct = chatHolderRoom(roomId);
        direct.participantIds = {ada.userId, bob.userId};
        group = chatHolderRoom(otherRoomId, ChatRoomType::group);
        group.name = QStringLiteral("Other");
        group.participantIds = {ada.userId, bob.userId};
        widgets->read(roomsNotifierProvider).setRooms({direct, group});
        QObject::connect(window.snacks.get(), &SnackBarHost::snackBarShown, window.snacks.get(), [this](quint64) {
            auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
            ChatRowShownSnack shown;
            shown.text = window.snacks->currentText();
            shown.action = bar && bar->actionButton() ? bar->actionButton()->text() : QString();
            shown.tone = bar ? bar->tone() : SnackBarTone::plain;
            snacks.append(shown);
        });
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        window.snacks->clear();
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    ChatRowMenuEnv env()
    {
        ChatRowMenuEnv e;
        e.state = widgets.get();
        e.context = &window.window;
        e.messenger = window.snacks.get();
        e.calls = std::make_shared<const ChatRowCalls>(*chatService, *db, *engine);
        e.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
            confirmations.append(title);
            co_return answerYes;
        };
        return e;
    }

    void run(const ChatRoom& room, ChatRowMenuAction action, ChatRowMenuEnv e)
    {
        test::waitForTask(runChatRowCommand(std::move(e), room, action));
        test::drainEvents();
        quiesce();
    }
    void run(const ChatRoom& room, ChatRowMenuAction action) { run(room, action, env()); }

    // Shows the next bar without waiting out the current one.
    void tapAction()
    {
        auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
        ASSERT_TRUE(bar && bar->actionButton());
        bar->actionButton()->click();
        test::drainEvents();
        quiesce();
    }

    std::optional<ChatRoom> listed(const QString& id)
    {
        for (const ChatRoom& room : widgets->read(roomsNotifierProvider).state().chatRooms)
            if (room.id == id)
                return room;
        return std::nullopt;
    }

    QList<Json> settingsPatches(const QString& room)
    {
        QList<Json> bodies;
        for (const devbackend::HttpRequest& request :
             backend->requestsTo(QStringLiteral("/api/v1/chats/") + room + QStringLiteral("/settings"), "PATCH"))
            bodies.append(Json::parse(request.body.toStdString()));
        return bodies;
    }

    std::unique_ptr<StateContainer> widgets;
    test::SnackWindow window;
    WhatsAppApiService leastLink;
    test::FakeWhatsAppLink chatsLink;
    test::HandWhatsAppEvents chatsEvents;
    QList<ChatRowShownSnack> snacks;
    QStringList confirmations;
    bool answerYes = true;
    ChatRoom direct;
    ChatRoom group;
};

TEST_F(ChatRowMenuTest, ArchiveOffersUndoThatStillWorksAfterTheAccountChanged)
{
    run(direct, ChatRowMenuAction::archive);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0].text, QStringLiteral("Chat archived"));
    EXPECT_EQ(snacks[0].action, QStringLiteral("Undo"));
    ASSERT_TRUE(listed(roomId));
    EXPECT_TRUE(listed(roomId)->isArchived);
    ASSERT_EQ(settingsPatches(roomId).size(), 1);

    // Bob signs in on this window before the Undo is tapped: the undo goes
    // through the chat state the window holds now.
    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ASSERT_TRUE(test::pumpUntil([&] {
        const AppAuthState& auth = widgets->read(authProvider).state();
        return auth.user && auth.user->id == bob.userId;
    }));
    tapAction();
    const QList<Json> patches = settingsPatches(roomId);
    ASSERT_EQ(patches.size(), 2);
    EXPECT_EQ(patches[1].dump(), Json::parse(R"({"is_archived":false})").dump());
}

TEST_F(ChatRowMenuTest, MovingOffersUndoOnlyWhenTheSectionChanged)
{
    run(group, ChatRowMenuAction::moveToUpdates);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0].text, QStringLiteral("Moved to Updates"));
    EXPECT_EQ(snacks[0].action, QStringLiteral("Undo"));
    ASSERT_TRUE(listed(otherRoomId));
    EXPECT_EQ(listed(otherRoomId)->listSection, ChatListSection::updates);
    tapAction();
    EXPECT_EQ(listed(otherRoomId)->listSection, ChatListSection::inbox);
    window.snacks->clear();

    ChatRoom inUpdates = group;
    inUpdates.listSection = ChatListSection::updates;
    run(inUpdates, ChatRowMenuAction::moveToUpdates);
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks[1].text, QStringLiteral("Moved to Updates"));
    EXPECT_TRUE(snacks[1].action.isEmpty());
}

TEST_F(ChatRowMenuTest, AnsweringNoDoesNothing)
{
    answerYes = false;
    for (ChatRowMenuAction action : {ChatRowMenuAction::clearChat, ChatRowMenuAction::block, ChatRowMenuAction::deleteChat})
        run(direct, action);
    run(group, ChatRowMenuAction::exit);
    EXPECT_EQ(confirmations,
              (QStringList{"Clear chat history?", "Block this person?", "Delete this chat?", "Leave this group?"}));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());
    EXPECT_TRUE(test::waitForTask(db->queues().getPendingChatActions()).isEmpty());
}

TEST_F(ChatRowMenuTest, ClearingAndBlockingQueueTheirActions)
{
    run(direct, ChatRowMenuAction::clearChat);
    run(direct, ChatRowMenuAction::block);
    QStringList queued;
    for (const Json& row : test::waitForTask(db->queues().getPendingChatActions()))
        queued.append(QString::fromStdString(row.value("action", std::string())));
    EXPECT_EQ(queued, (QStringList{"clear", "block"}));
    EXPECT_EQ(confirmations, (QStringList{"Clear chat history?", "Block this person?"}));
    ASSERT_EQ(snacks.size(), 1); // the second waits for the first to leave
    EXPECT_EQ(snacks[0].text, QStringLiteral("Chat cleared"));
    window.snacks->dismissCurrent();
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(window.snacks->exitGapMs());
        return snacks.size() == 2;
    }));
    EXPECT_EQ(snacks[1].text, QStringLiteral("User blocked"));
    EXPECT_EQ(snacks[1].tone, SnackBarTone::success);

    // A group has no one to block.
    window.snacks->clear();
    run(group, ChatRowMenuAction::block);
    ASSERT_EQ(snacks.size(), 3);
    EXPECT_EQ(snacks[2].text, QStringLiteral("Failed to block user"));
    EXPECT_EQ(snacks[2].tone, SnackBarTone::failure);
}

TEST_F(ChatRowMenuTest, AConfirmationAnsweredAfterTheAccountChangedDoesNothing)
{
    ChatRowMenuEnv e = env();
    e.confirm = [this](QString, QString, QString) -> QCoro::Task<bool> {
        co_await client->signInWithPassword(bob.email, bob.password);
        test::pumpUntil([this] { return widgets->read(chatProvider).signedInUserId() == bob.userId; });
        co_return true;
    };
    run(direct, ChatRowMenuAction::deleteChat, e);
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(test::waitForTask(db->queues().getPendingChatActions()).isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chats/") + roomId + QStringLiteral("/self"), "DELETE").isEmpty());
}

TEST_F(ChatRowMenuTest, LeavingAGroupRemovesTheSeatAndNamesTheGroup)
{
    run(group, ChatRowMenuAction::exit);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chats/") + otherRoomId + QStringLiteral("/participants/")
                                      + ada.userId,
                                  "DELETE")
                  .size(),
              1);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0].text, QStringLiteral("You have exited \"Other\""));
    EXPECT_EQ(snacks[0].tone, SnackBarTone::success);
    ASSERT_TRUE(listed(otherRoomId));
    EXPECT_TRUE(listed(otherRoomId)->leftAt.has_value());
}

TEST_F(ChatRowMenuTest, DeletingAGroupNoLongerJoinedRemovesItFromTheAccount)
{
    // The roster the chat state knows lacks Ada.
    ChatParticipant bobSeat;
    bobSeat.id = bob.userId;
    widgets->read(chatRowMenuTestRosters).setState({{otherRoomId, {bobSeat}}});
    run(group, ChatRowMenuAction::deleteChat);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chats/") + otherRoomId + QStringLiteral("/participants/")
                                      + ada.userId,
                                  "DELETE")
                  .size(),
              1);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, QStringLiteral("Chat removed from your account"));
}

TEST_F(ChatRowMenuTest, DeletingADirectRoomQueuesTheDeleteAndHidesTheRoom)
{
    run(direct, ChatRowMenuAction::deleteChat);
    const QList<Json> actions = test::waitForTask(db->queues().getPendingChatActions());
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].value("action", std::string()), "delete");
    EXPECT_FALSE(listed(roomId));
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, QStringLiteral("Chat deleted successfully"));
}

TEST_F(ChatRowMenuTest, AWhatsAppRoomIsMarkedUnsyncedOnlyWhenTheLinkConfirms)
{
    ChatRoom whatsApp = direct;
    whatsApp.externalSource = QStringLiteral("whatsapp");
    whatsApp.whatsappJid = QStringLiteral("4670@s.whatsapp.net");
    QStringList marked;
    auto withMarks = [&] {
        ChatRowMenuEnv e = env();
        e.setWhatsAppSynced = [&marked](const QString& chatId, bool synced) {
            marked.append(chatId + (synced ? QStringLiteral(":on") : QStringLiteral(":off")));
        };
        return e;
    };

    // Without a bridge the link refuses the change: the chat list is left alone.
    run(whatsApp, ChatRowMenuAction::deleteChat, withMarks());
    EXPECT_TRUE(marked.isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chats/") + roomId + QStringLiteral("/self"), "DELETE").size(), 1);
    EXPECT_EQ(snacks.last().text, QStringLiteral("Chat deleted successfully"));

    ChatRoom whatsAppGroup = group;
    whatsAppGroup.externalSource = QStringLiteral("whatsapp");
    whatsAppGroup.whatsappJid = QStringLiteral("1203@g.us");
    // Without a marker of its own the command marks the window's WhatsApp chat list.
    chatsLink.rows = {WhatsAppChatRow{QStringLiteral("1203@g.us"), QStringLiteral("Other"), true, std::nullopt, true}};
    WhatsAppChatsNotifier& list = widgets->read(whatsAppChatsProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return list.state().hasValue(); }));
    ConfirmingWhatsAppLink link;
    widgets->read(whatsAppApiServiceProvider).setState(&link);
    run(whatsAppGroup, ChatRowMenuAction::deleteChat, env());
    ASSERT_EQ(link.asked.size(), 1);
    EXPECT_EQ(link.asked[0].jid, QStringLiteral("1203@g.us"));
    EXPECT_EQ(link.asked[0].status, QStringLiteral("rejected"));
    EXPECT_EQ(link.asked[0].displayName, QStringLiteral("Other"));
    EXPECT_TRUE(link.asked[0].isGroup);
    EXPECT_TRUE(marked.isEmpty());
    ASSERT_EQ(list.state().rowsOrEmpty().size(), 1);
    EXPECT_FALSE(list.state().rowsOrEmpty().at(0).synced);
}

TEST_F(ChatRowMenuTest, MutingTellsTheBackendAndReportsIt)
{
    run(group, ChatRowMenuAction::mute);
    const QList<Json> patches = settingsPatches(otherRoomId);
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].dump(), Json::parse(R"({"is_muted":true})").dump());
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, QStringLiteral("Chat muted. No notifications, unread count still shown."));
    EXPECT_EQ(snacks.last().tone, SnackBarTone::success);

    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/chats/") + otherRoomId + QStringLiteral("/settings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    window.snacks->clear();
    run(group, ChatRowMenuAction::mute);
    EXPECT_TRUE(snacks.last().text.startsWith(QStringLiteral("Failed to update: "))) << snacks.last().text.toStdString();
    EXPECT_EQ(snacks.last().tone, SnackBarTone::failure);
}

} // namespace
} // namespace tolvik
