#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/connectors/whatsapp_api_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/whatsapp_chat_sync_section.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/text_controller.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

namespace tolvik {
namespace {

WhatsAppChatRow whatsAppSyncRow(const char* jid, const char* name, bool group = false, bool synced = false)
{
    return WhatsAppChatRow{QString::fromLatin1(jid), QString::fromLatin1(name), group, group ? std::optional<qint64>(5)
                                                                                                    : std::nullopt,
                           synced};
}

class WhatsAppChatSyncSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        link.rows = {whatsAppSyncRow("111@s.whatsapp.net", "Bob"), whatsAppSyncRow("222@g.us", "Family", true, true),
                     whatsAppSyncRow("333@s.whatsapp.net", "Carol")};
        QObject::connect(window.snacks.get(), &SnackBarHost::snackBarShown, window.snacks.get(), [this](quint64) {
            auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
            snacks.append(window.snacks->currentText());
            actions.append(bar && bar->actionButton() ? bar->actionButton()->text() : QString());
        });
    }
    void TearDown() override
    {
        delete section;
        window.snacks->clear();
        test::drainEvents();
    }

    // The section over the chats holder of the fake link, which its changes go through too.
    void build(bool withConfirm = true)
    {
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{whatsAppChatsProvider.overrideWith([this](StateContainer&) {
                WhatsAppChatsNotifier::Deps deps;
                deps.service = &link;
                deps.events = hand.source();
                deps.onConnect = hand.reconnects();
                return std::make_unique<WhatsAppChatsNotifier>(std::move(deps));
            })});
        WhatsAppChatSyncDeps deps;
        deps.snacks = window.snacks.get();
        deps.loadChatRooms = [this] { ++roomLoads; };
        if (withConfirm) {
            deps.confirm = [this](int count) -> QCoro::Task<std::optional<WhatsAppSyncChoice>> {
                asked.append(count);
                co_return answer;
            };
        }
        section = new WhatsAppChatSyncSection(*scope, std::move(deps));
        auto* layout = new QVBoxLayout(&window.window);
        layout->addWidget(section);
        window.window.resize(600, 600);
        test::drainEvents();
    }
    WhatsAppChatsNotifier& chats() { return scope->read(whatsAppChatsProvider); }
    QStringList headers() const
    {
        QStringList out;
        for (const WhatsAppListItem& item : section->items())
            if (item.kind == WhatsAppListItemKind::header)
                out.append(item.headerText());
        return out;
    }
    QStringList inSection(const QString& label) const
    {
        QStringList jids;
        bool inside = false;
        for (const WhatsAppListItem& item : section->items()) {
            if (item.kind == WhatsAppListItemKind::header)
                inside = item.label == label;
            else if (inside && item.kind == WhatsAppListItemKind::chat)
                jids.append(item.row.jid);
        }
        return jids;
    }
    void sync()
    {
        test::waitForTask(section->openSyncDialog());
        test::drainEvents();
    }

    test::FakeClock clock;
    test::SnackWindow window;
    test::FakeWhatsAppLink link;
    WhatsAppApiService bridgeless;
    test::HandWhatsAppEvents hand;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    WhatsAppChatSyncSection* section = nullptr;
    std::optional<WhatsAppSyncChoice> answer = WhatsAppSyncChoice{true, 30};
    QList<int> asked;
    QStringList snacks;
    QStringList actions;
    int roomLoads = 0;
};

TEST_F(WhatsAppChatSyncSectionTest, TickingMovesAChatIntoSyncedAsPendingAndTheButtonCountsIt)
{
    build();
    EXPECT_EQ(section->countsText(), QStringLiteral("· 1 groups · 2 chats"));
    EXPECT_EQ(section->activeText(), QStringLiteral("1 active"));
    EXPECT_EQ(headers(), (QStringList{"SYNCED · 1", "DIRECT MESSAGES · 2"}));
    EXPECT_FALSE(section->syncButton()->isVisibleTo(section));

    section->toggle(QStringLiteral("111@s.whatsapp.net"));
    EXPECT_EQ(inSection(QStringLiteral("SYNCED")), (QStringList{"111@s.whatsapp.net", "222@g.us"}));
    EXPECT_EQ(section->statusText(QStringLiteral("111@s.whatsapp.net")), QStringLiteral("Pending"));
    EXPECT_TRUE(section->syncButton()->isVisibleTo(section));
    EXPECT_EQ(section->syncButton()->label(), QStringLiteral("Sync 1 chat"));
    section->toggle(QStringLiteral("333@s.whatsapp.net"));
    EXPECT_EQ(section->syncButton()->label(), QStringLiteral("Sync 2 chats"));

    section->toggle(QStringLiteral("111@s.whatsapp.net"));
    EXPECT_EQ(inSection(QStringLiteral("DIRECT MESSAGES")), (QStringList{"111@s.whatsapp.net"}));
    EXPECT_TRUE(section->statusText(QStringLiteral("111@s.whatsapp.net")).isEmpty());
    EXPECT_EQ(section->syncButton()->label(), QStringLiteral("Sync 1 chat"));
    // The row itself toggles on a tap.
    auto* row = qobject_cast<AppInteraction*>(section->list()->rowForKey(QStringLiteral("c:333@s.whatsapp.net")));
    ASSERT_TRUE(row);
    row->activate();
    test::drainEvents();
    EXPECT_TRUE(section->pending().isEmpty());

    // Cancelling the confirmation sends nothing and keeps the ticks.
    section->toggle(QStringLiteral("111@s.whatsapp.net"));
    section->toggle(QStringLiteral("333@s.whatsapp.net"));
    answer.reset();
    sync();
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_EQ(section->pending().size(), 2);
    // A ticked id whose row left the list still counts on the button, not in the dialog.
    link.rows.removeAt(0);
    test::waitForTask(chats().refreshChats());
    test::drainEvents();
    EXPECT_EQ(section->syncButton()->label(), QStringLiteral("Sync 2 chats"));
    sync();
    EXPECT_EQ(asked, (QList<int>{2, 1}));
    link.rows.removeLast();
    test::waitForTask(chats().refreshChats());
    sync();
    EXPECT_EQ(asked, (QList<int>{2, 1}));
    EXPECT_TRUE(link.syncCalls.isEmpty());
}

TEST_F(WhatsAppChatSyncSectionTest, SearchMatchesIdsAndNamesAndTheHeaderStillCountsEveryRow)
{
    build();
    struct Case
    {
        const char* query;
        QStringList jids;
        QString body;
    };
    const Case cases[] = {
        {"  CAROL ", {"333@s.whatsapp.net"}, {}},
        {"g.us", {"222@g.us"}, {}},
        {"111@", {"111@s.whatsapp.net"}, {}},
        {"zed", {}, QStringLiteral("No chats match your search.")},
    };
    for (const Case& c : cases) {
        section->searchField()->controller()->setText(QString::fromLatin1(c.query));
        test::drainEvents();
        QStringList jids;
        for (const WhatsAppListItem& item : section->items())
            if (item.kind == WhatsAppListItemKind::chat)
                jids.append(item.row.jid);
        EXPECT_EQ(jids, c.jids) << c.query;
        EXPECT_EQ(section->bodyText(), c.body) << c.query;
        EXPECT_EQ(section->countsText(), QStringLiteral("· 1 groups · 2 chats"));
    }
}

TEST_F(WhatsAppChatSyncSectionTest, ASuccessfulSyncSendsTheChosenRowsWithTheHistoryAndShowsSyncing)
{
    link.syncResult.counts.insert(QStringLiteral("111@s.whatsapp.net"), 12);
    build();
    section->toggle(QStringLiteral("333@s.whatsapp.net"));
    section->toggle(QStringLiteral("111@s.whatsapp.net"));
    link.syncGate.emplace();
    QCoro::Task<void> running = section->openSyncDialog();
    test::drainEvents();
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_TRUE(section->isSyncing());
    EXPECT_EQ(section->syncButton()->label(), QStringLiteral("Syncing…"));
    EXPECT_FALSE(section->syncButton()->interactionEnabled());
    auto* row = qobject_cast<AppInteraction*>(section->list()->rowForKey(QStringLiteral("c:111@s.whatsapp.net")));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->interactionEnabled());
    link.syncGate->complete();
    test::waitForTask(std::move(running));
    test::drainEvents();

    ASSERT_EQ(link.syncCalls.size(), 1);
    const auto& call = link.syncCalls[0];
    ASSERT_EQ(call.chats.size(), 2);
    // In the rows' order, each approved with its name and group flag.
    EXPECT_EQ(call.chats[0].toJson().dump(),
              R"({"jid":"111@s.whatsapp.net","status":"approved","display_name":"Bob","is_group":false})");
    EXPECT_EQ(call.chats[1].jid, QStringLiteral("333@s.whatsapp.net"));
    ASSERT_TRUE(call.history);
    EXPECT_TRUE(call.history->importHistory);
    EXPECT_EQ(call.history->days, 30);
    EXPECT_TRUE(section->pending().isEmpty());
    EXPECT_EQ(section->syncStarted().value(QStringLiteral("111@s.whatsapp.net")), 12);
    EXPECT_EQ(section->syncStarted().value(QStringLiteral("333@s.whatsapp.net"), -1), 0);
    EXPECT_EQ(section->statusText(QStringLiteral("111@s.whatsapp.net")), QStringLiteral("Syncing…"));
    EXPECT_EQ(roomLoads, 1);
    EXPECT_FALSE(section->isSyncing());

}

TEST_F(WhatsAppChatSyncSectionTest, WithoutABridgeASyncRollsBackAndSaysWhyKeepingTheTicks)
{
    // The link refuses the change as one without a bridge does.
    try {
        test::waitForTask(bridgeless.setChatSync({WhatsAppChatSelection{QStringLiteral("111@s.whatsapp.net"),
                                                                        QStringLiteral("approved"), {}, false}}));
    } catch (...) {
        link.syncFailure = std::current_exception();
    }
    ASSERT_TRUE(link.syncFailure);
    build();
    section->toggle(QStringLiteral("111@s.whatsapp.net"));
    section->toggle(QStringLiteral("333@s.whatsapp.net"));
    QStringList flags;
    listen(chats(), section, [&flags](const WhatsAppChatsState& state) {
        QString line;
        for (const WhatsAppChatRow& row : state.rowsOrEmpty())
            line += row.synced ? u'1' : u'0';
        flags.append(line);
    }, false);
    sync();
    EXPECT_TRUE(flags.contains(QStringLiteral("111")));
    ASSERT_FALSE(flags.isEmpty());
    EXPECT_EQ(flags.last(), QStringLiteral("010"));
    EXPECT_EQ(snacks, QStringList{"Sync failed: WhatsApp sync isn't available on this computer."});
    EXPECT_EQ(section->pending(), (QSet<QString>{"111@s.whatsapp.net", "333@s.whatsapp.net"}));
    EXPECT_EQ(section->statusText(QStringLiteral("111@s.whatsapp.net")), QStringLiteral("Pending"));
    EXPECT_EQ(roomLoads, 0);
    EXPECT_FALSE(section->isSyncing());
}

TEST_F(WhatsAppChatSyncSectionTest, RemovingIsInstantWithAPersistentUndoAndRollsBackOnFailure)
{
    build();
    section->toggle(QStringLiteral("222@g.us"));
    test::drainEvents();
    ASSERT_EQ(link.syncCalls.size(), 1);
    EXPECT_EQ(link.syncCalls[0].chats[0].toJson().dump(),
              R"({"jid":"222@g.us","status":"rejected","display_name":"Family","is_group":true})");
    EXPECT_FALSE(link.syncCalls[0].history);
    EXPECT_EQ(inSection(QStringLiteral("GROUPS")), QStringList{"222@g.us"});
    EXPECT_EQ(snacks.last(), QStringLiteral("Removed Family"));
    EXPECT_EQ(actions.last(), QStringLiteral("Undo"));
    EXPECT_EQ(roomLoads, 1);
    clock.advanceMs(60000);
    test::drainEvents();
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Removed Family"));

    auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
    ASSERT_TRUE(bar && bar->actionButton());
    bar->actionButton()->click();
    for (int i = 0; i < 10; ++i) {
        clock.advanceMs(200);
        test::drainEvents();
    }
    ASSERT_EQ(link.syncCalls.size(), 2);
    EXPECT_EQ(link.syncCalls[1].chats[0].status, QStringLiteral("approved"));
    EXPECT_EQ(inSection(QStringLiteral("SYNCED")), QStringList{"222@g.us"});
    EXPECT_EQ(roomLoads, 2);

    link.syncFailure = std::make_exception_ptr(std::runtime_error("Exception: bridge down"));
    section->toggle(QStringLiteral("222@g.us"));
    for (int i = 0; i < 5; ++i) {
        clock.advanceMs(400);
        test::drainEvents();
    }
    EXPECT_EQ(inSection(QStringLiteral("SYNCED")), QStringList{"222@g.us"});
    EXPECT_TRUE(snacks.contains(QStringLiteral("Remove failed: bridge down")));
    EXPECT_TRUE(section->removing().isEmpty());
}

TEST_F(WhatsAppChatSyncSectionTest, TheBodyShowsLoadingEmptyAndErrorStates)
{
    link.listGate.emplace();
    link.rows.clear();
    build();
    EXPECT_TRUE(section->showsPlaceholders());
    link.listGate->complete();
    test::drainEvents();
    EXPECT_EQ(section->bodyText(),
              QStringLiteral("No chats yet — send or receive a WhatsApp message to populate this list."));
    EXPECT_TRUE(section->countsText().isEmpty());

    link.rows = {whatsAppSyncRow("1@s", "One")};
    test::waitForTask(chats().refreshChats());
    test::drainEvents();
    EXPECT_TRUE(section->bodyText().isEmpty());
    link.listFailure = std::make_exception_ptr(std::runtime_error("bridge down"));
    link.listGate.emplace();
    QCoro::Task<void> refreshing = chats().refreshChats();
    test::drainEvents();
    EXPECT_EQ(section->refreshButton()->label(), QStringLiteral("Refreshing…"));
    EXPECT_FALSE(section->refreshButton()->interactionEnabled());
    link.listGate->complete();
    test::waitForTask(std::move(refreshing));
    test::drainEvents();
    // The error shows in place of the list though the old rows are known.
    EXPECT_EQ(section->bodyText(), QStringLiteral("Could not load WhatsApp chats: bridge down"));
    EXPECT_EQ(section->refreshButton()->label(), QStringLiteral("Refresh"));
}

TEST_F(WhatsAppChatSyncSectionTest, FiveThousandChatsBuildOnlyTheRowsOnScreen)
{
    link.rows.clear();
    for (int i = 0; i < 5000; ++i)
        link.rows.append(whatsAppSyncRow(QStringLiteral("%1@s.whatsapp.net").arg(i).toLatin1().constData(), "Chat",
                                         i % 3 == 0, i % 50 == 0));
    build();
    EXPECT_LE(section->list()->height(), WhatsAppChatSyncSection::kListMaxHeight);
    EXPECT_EQ(section->list()->count(), 5000 + 3 + 2);
    EXPECT_LT(section->list()->createdRowCount(), 40);
}

TEST(WhatsAppSyncConfirmDialogTest, HistoryChoiceGivesTheDaysSentAndKeepsThemWhileHidden)
{
    WhatsAppSyncConfirmDialog dialog(3);
    EXPECT_EQ(dialog.title(), QStringLiteral("Sync 3 WhatsApp chats?"));
    EXPECT_EQ(WhatsAppSyncConfirmDialog(1).title(), QStringLiteral("Sync 1 WhatsApp chat?"));
    EXPECT_EQ(dialog.choice(), (WhatsAppSyncChoice{true, 30}));
    EXPECT_TRUE(dialog.daysShown());
    QStringList labels;
    for (const auto& [days, label] : WhatsAppSyncConfirmDialog::dayChoices())
        labels.append(label);
    EXPECT_EQ(labels, (QStringList{"Last 7 days", "Last 30 days", "Last 90 days", "Last 6 months", "Last 1 year",
                                   "All time"}));

    dialog.setDays(std::nullopt);
    EXPECT_EQ(dialog.choice(), (WhatsAppSyncChoice{true, std::nullopt}));
    auto* check = dialog.findChild<AppInteraction*>(QStringLiteral("whatsapp_sync_history"));
    ASSERT_TRUE(check);
    check->activate();
    EXPECT_FALSE(dialog.daysShown());
    EXPECT_EQ(dialog.choice(), (WhatsAppSyncChoice{false, 0}));
    check->activate();
    EXPECT_EQ(dialog.choice(), (WhatsAppSyncChoice{true, std::nullopt}));
}

TEST_F(WhatsAppChatSyncSectionTest, StartSyncInTheDialogSendsTheChosenHistory)
{
    build(false);
    struct Case
    {
        bool untick;
        int daysIndex; // -1: leave
        bool importHistory;
        std::optional<int> days;
    };
    const Case cases[] = {{true, -1, false, 0}, {false, 5, true, std::nullopt}, {false, 0, true, 7}};
    for (const Case& c : cases) {
        section->toggle(QStringLiteral("111@s.whatsapp.net"));
        QCoro::Task<void> running = section->openSyncDialog();
        for (int i = 0; i < 5; ++i) {
            clock.advanceMs(100);
            test::drainEvents();
        }
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_FALSE(routes.isEmpty());
        PanelRoute* route = routes.last();
        auto* dialog = route->findChild<WhatsAppSyncConfirmDialog*>();
        ASSERT_TRUE(dialog);
        if (c.untick)
            dialog->findChild<AppInteraction*>(QStringLiteral("whatsapp_sync_history"))->activate();
        if (c.daysIndex >= 0)
            dialog->setDays(WhatsAppSyncConfirmDialog::dayChoices().at(c.daysIndex).first);
        auto* start = route->findChild<AppInteraction*>(QStringLiteral("whatsapp_sync_start"));
        ASSERT_TRUE(start);
        start->activate();
        for (int i = 0; i < 10; ++i) {
            clock.advanceMs(100);
            test::drainEvents();
        }
        test::waitForTask(std::move(running));
        ASSERT_FALSE(link.syncCalls.isEmpty());
        ASSERT_TRUE(link.syncCalls.last().history);
        EXPECT_EQ(link.syncCalls.last().history->importHistory, c.importHistory);
        EXPECT_EQ(link.syncCalls.last().history->days, c.days);
        // Synced now: tick it off again for the next case without a removal.
        link.rows[0].synced = false;
        test::waitForTask(chats().refreshChats());
    }
}

} // namespace
} // namespace tolvik
