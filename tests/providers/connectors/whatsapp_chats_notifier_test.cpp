#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/state/listen.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

WhatsAppChatRow whatsAppChatsRow(const char* jid, bool synced = false)
{
    return WhatsAppChatRow{QString::fromLatin1(jid), QString::fromLatin1(jid).toUpper(), false, std::nullopt, synced};
}

class WhatsAppChatsTest : public ::testing::Test
{
protected:
    std::unique_ptr<WhatsAppChatsNotifier> make(bool settle = true)
    {
        WhatsAppChatsNotifier::Deps deps;
        deps.service = &link;
        deps.events = hand.source();
        deps.onConnect = hand.reconnects();
        deps.loadChatRooms = [this] { ++roomLoads; };
        auto notifier = std::make_unique<WhatsAppChatsNotifier>(std::move(deps));
        if (settle)
            test::drainEvents();
        return notifier;
    }

    test::FakeWhatsAppLink link;
    test::HandWhatsAppEvents hand;
    int roomLoads = 0;
};

TEST_F(WhatsAppChatsTest, SelectionEventsReloadTheChatsAndTheRoomsUnlessOnlyContactsMoved)
{
    link.rows = {whatsAppChatsRow("a")};
    auto notifier = make();
    ASSERT_EQ(notifier->state().rowsOrEmpty().size(), 1);
    EXPECT_EQ(link.listCalls, 1);

    struct Case
    {
        Json data;
        int roomLoads;
    };
    const Case cases[] = {
        {Json{{"contacts_synced", true}}, 0},
        {Json{{"contacts_synced", false}}, 1},
        {Json::object(), 1},
        {Json{{"contacts_synced", "true"}}, 1},
    };
    int lists = link.listCalls;
    for (const Case& c : cases) {
        roomLoads = 0;
        link.rows.append(whatsAppChatsRow("n"));
        hand.send(QStringLiteral("whatsapp.selection_changed"), c.data);
        test::drainEvents();
        EXPECT_EQ(roomLoads, c.roomLoads) << c.data.dump();
        EXPECT_EQ(link.listCalls, ++lists) << c.data.dump();
        EXPECT_EQ(notifier->state().rowsOrEmpty().size(), link.rows.size());
    }
    // The other link events are not the list's business.
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    hand.send(QStringLiteral("whatsapp.qr"), Json{{"qr", "x"}});
    test::drainEvents();
    EXPECT_EQ(link.listCalls, lists);
    EXPECT_EQ(whatsAppSelectionMovesRooms(InboxEvent{QStringLiteral("whatsapp.selection_changed"), {}, Json(), {}}), true);
}

TEST_F(WhatsAppChatsTest, OptimisticMarksNeedAListAndAlwaysPublish)
{
    link.listGate.emplace();
    link.rows = {whatsAppChatsRow("a"), whatsAppChatsRow("b", true)};
    auto notifier = make();
    notifier->optimisticallySetSynced(QStringLiteral("a"), true);
    EXPECT_FALSE(notifier->state().hasValue());
    EXPECT_TRUE(notifier->state().isLoading());
    link.listGate->complete();
    test::drainEvents();
    ASSERT_TRUE(notifier->state().hasValue());
    EXPECT_FALSE(notifier->state().rows->at(0).synced);

    int changes = 0;
    listen(*notifier, notifier.get(), [&changes](const WhatsAppChatsState&) { ++changes; }, false);
    notifier->optimisticallySetSynced(QStringLiteral("a"), true);
    notifier->optimisticallySetSynced(QStringLiteral("b"), false);
    test::drainEvents();
    EXPECT_TRUE(notifier->state().rows->at(0).synced);
    EXPECT_FALSE(notifier->state().rows->at(1).synced);
    EXPECT_EQ(notifier->state().rows->at(0).name, QStringLiteral("A"));
    const QList<WhatsAppChatRow> before = *notifier->state().rows;
    const int seen = changes;
    notifier->optimisticallySetSynced(QStringLiteral("nobody"), true);
    test::drainEvents();
    EXPECT_EQ(*notifier->state().rows, before);
    EXPECT_GT(changes, seen);
}

TEST_F(WhatsAppChatsTest, ASyncChangeShowsAtOnceAndARefusalTakesItBack)
{
    link.rows = {whatsAppChatsRow("a"), whatsAppChatsRow("b", true)};
    auto notifier = make();
    ASSERT_TRUE(notifier->state().hasValue());
    auto synced = [&notifier](int row) { return notifier->state().rows->at(row).synced; };

    // Shown while the link is still asked, and kept once it took the change.
    link.syncGate.emplace();
    QCoro::Task<WhatsAppChatSyncResult> approving = notifier->changeSync(
        {WhatsAppChatSelection{QStringLiteral("a"), QStringLiteral("approved"), QStringLiteral("A"), false}},
        WhatsAppHistoryImport{true, 7});
    test::drainEvents();
    EXPECT_TRUE(synced(0));
    link.syncGate->complete();
    link.syncGate.reset();
    test::waitForTask(std::move(approving));
    EXPECT_TRUE(synced(0));
    ASSERT_EQ(link.syncCalls.size(), 1);
    EXPECT_EQ(link.syncCalls[0].history->days, std::optional<int>(7));

    // Refused: each chat goes back and the refusal reaches the caller.
    link.syncFailure = std::make_exception_ptr(std::runtime_error("bridge down"));
    EXPECT_THROW(test::waitForTask(notifier->changeSync(
                     {WhatsAppChatSelection{QStringLiteral("a"), QStringLiteral("rejected"), QStringLiteral("A"), false},
                      WhatsAppChatSelection{QStringLiteral("b"), QStringLiteral("rejected"), QStringLiteral("B"), false}})),
                 std::runtime_error);
    EXPECT_TRUE(synced(0));
    EXPECT_TRUE(synced(1));
}

TEST_F(WhatsAppChatsTest, RefreshKeepsTheRowsWhileLoadingAndAfterAFailure)
{
    link.rows = {whatsAppChatsRow("a"), whatsAppChatsRow("b")};
    auto notifier = make();
    link.listGate.emplace();
    link.listFailure = std::make_exception_ptr(std::runtime_error("Exception: bridge down"));
    QCoro::Task<void> refreshing = notifier->refreshChats();
    test::drainEvents();
    EXPECT_TRUE(notifier->state().isLoading());
    EXPECT_EQ(notifier->state().rowsOrEmpty().size(), 2);
    EXPECT_EQ(link.resyncCalls, 1);
    link.listGate->complete();
    test::waitForTask(std::move(refreshing));
    EXPECT_TRUE(notifier->state().hasError());
    EXPECT_EQ(notifier->state().error, QStringLiteral("bridge down"));
    EXPECT_EQ(notifier->state().rowsOrEmpty().size(), 2);

    // A failing reload is silent; a good refresh clears the error.
    link.listGate.reset();
    hand.reconnect();
    test::drainEvents();
    EXPECT_TRUE(notifier->state().hasError());
    link.listFailure = nullptr;
    link.rows = {whatsAppChatsRow("c")};
    test::waitForTask(notifier->refreshChats());
    EXPECT_EQ(notifier->state().phase, WhatsAppChatsPhase::data);
    EXPECT_EQ(notifier->state().rowsOrEmpty().at(0).jid, QStringLiteral("c"));
}

TEST_F(WhatsAppChatsTest, AFailedFirstLoadIsAnErrorThatReloadsDoNotTouch)
{
    link.listFailure = std::make_exception_ptr(std::runtime_error("bridge down"));
    auto notifier = make();
    EXPECT_TRUE(notifier->state().hasError());
    EXPECT_FALSE(notifier->state().hasValue());
    link.listFailure = nullptr;
    hand.send(QStringLiteral("whatsapp.selection_changed"), Json::object());
    hand.reconnect();
    test::drainEvents();
    EXPECT_EQ(link.listCalls, 1);
    EXPECT_TRUE(notifier->state().hasError());
}

} // namespace
} // namespace tolvik
