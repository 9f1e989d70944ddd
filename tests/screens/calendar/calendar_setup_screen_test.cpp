#include "screens/calendar/calendar_setup_screen.h"

#include "api_context.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

// Ada's window over the stand-in, her Google account connected there as a finished connect
// flow leaves it.
class CalendarSetupScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { window.signIn(ada); }
    void TearDown() override
    {
        delete screen;
        scope.reset();
    }

    void open(StateContainer& state, CalendarSetupCalls calls)
    {
        screen = new CalendarSetupScreen(state, [this](const QString& to) { went << to; }, std::move(calls), &snacks.window);
        screen->resize(800, 1000);
        screen->show();
        test::drainEvents();
    }
    void openOverTheStandIn() { open(window.state(), CalendarSetupCalls::forWindow(window.state())); }

    QList<QWidget*> shown(const QString& name) const
    {
        QList<QWidget*> out;
        for (QWidget* widget : screen->findChildren<QWidget*>(name)) {
            if (widget->isVisibleTo(screen))
                out << widget;
        }
        return out;
    }
    AppInteraction* button(const QString& name) const
    {
        const QList<QWidget*> found = shown(name);
        return found.isEmpty() ? nullptr : qobject_cast<AppInteraction*>(found.first());
    }
    QString snack()
    {
        process.clock().advanceMs(400);
        test::drainEvents();
        return snacks.snacks->currentText();
    }
    bool waitForSnack()
    {
        return test::pumpUntil([&] { return !snack().isEmpty(); });
    }
    void answer(bool yes)
    {
        process.clock().advanceMs(400);
        test::drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&snacks.window);
        ASSERT_EQ(routes.size(), 1);
        AppButton* choice = routes.last()->findChild<AppButton*>(yes ? QStringLiteral("confirmAccept") : QStringLiteral("confirmCancel"));
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton);
        process.clock().advanceMs(400);
        test::drainEvents();
    }
    QString me() const { return ada.account().userId; }
    void putGoogleMeeting(const char* id, const char* title, qint64 inMinutes)
    {
        const Instant start = process.clock().now().plusMicros(inMinutes * 60'000'000);
        devbackend::standInPutCalendarEntry(process.backend()->store(), me(),
                                            Json{{"kind", "meeting"}, {"id", id}, {"title", title},
                                                 {"start_at", formatWireTime(start).toStdString()},
                                                 {"end_at", formatWireTime(start.plusMicros(30LL * 60'000'000)).toStdString()},
                                                 {"source", "google"}});
    }
    qsizetype syncRequests()
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/google/calendar/sync"), "POST").size();
    }
    bool listed(const QString& email) const
    {
        for (QWidget* each : shown(QStringLiteral("calendarSetupAccountAddress")))
            if (static_cast<QLabel*>(each)->text() == email)
                return true;
        return false;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks{1000, 800};
    std::unique_ptr<StateContainer> scope;
    CalendarSetupScreen* screen = nullptr;
    QStringList went;
};

TEST_F(CalendarSetupScreenTest, OnlyAnAccountWithCalendarAccessShowsTheSection)
{
    // The backend says the calendar is connected, but no account has calendar access on.
    class CalendarFlagOnly final : public GoogleConnections
    {
    public:
        QCoro::Task<GoogleConnectionState> read() override
        {
            GoogleConnectionItem item;
            item.googleEmail = QStringLiteral("ada@gmail.com");
            item.calendarEnabled = false;
            item.isPrimary = true;
            GoogleConnectionState state;
            state.calendarConnected = true;
            state.connections = {item};
            co_return state;
        }
        QCoro::Task<bool> connect(QStringList, std::optional<QString>, std::optional<QString>) override { co_return false; }
        QCoro::Task<void> disconnect(QString) override { co_return; }
        QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
        {
            co_return GoogleAppsChange{};
        }
    };
    scope = std::make_unique<StateContainer>(
        window.state(), std::vector<ProviderOverride>{googleConnectionProvider.overrideWith([](StateContainer&) {
            return std::make_unique<GoogleConnectionNotifier>(std::make_shared<CalendarFlagOnly>());
        })});
    open(*scope, CalendarSetupCalls::forWindow(window.state()));
    ASSERT_TRUE(test::pumpUntil([&] { return !shown(QStringLiteral("calendarSetupConnectPrompt")).isEmpty(); }));
    EXPECT_TRUE(shown(QStringLiteral("calendarSetupAccounts")).isEmpty());
    EXPECT_EQ(shown(QStringLiteral("calendarSetupTool")).size(), 5);
    button(QStringLiteral("moreAppsBack"))->activate();
    EXPECT_EQ(went, QStringList{QStringLiteral("/more-apps")});
}

TEST_F(CalendarSetupScreenTest, SyncTurnsUpcomingEventsIntoPersonalTasksOnce)
{
    devbackend::standInConnectGoogle(process.backend()->store(), me(), QStringLiteral("ada@gmail.com"));
    putGoogleMeeting("g1", "Design review", 60);
    putGoogleMeeting("g2", "Vendor call", 26 * 60);
    putGoogleMeeting("g3", "Offsite prep", 50 * 60);
    putGoogleMeeting("g-old", "Last week", -7 * 24 * 60);
    putGoogleMeeting("g-far", "Next month", 30 * 24 * 60);
    openOverTheStandIn();
    ASSERT_TRUE(test::pumpUntil([&] { return button(QStringLiteral("calendarSetupSync")) != nullptr; }));
    EXPECT_EQ(shown(QStringLiteral("calendarSetupAccountPrimary")).size(), 1);
    EXPECT_EQ(shown(QStringLiteral("calendarSetupConnected")).size(), 1);

    button(QStringLiteral("calendarSetupSync"))->activate();
    EXPECT_TRUE(screen->isSyncing());
    test::drainEvents();
    AppInteraction* busy = button(QStringLiteral("calendarSetupSync"));
    AppInteraction* add = button(QStringLiteral("calendarSetupAddAccount"));
    if (screen->isSyncing()) {
        ASSERT_NE(busy, nullptr);
        ASSERT_NE(add, nullptr);
        EXPECT_FALSE(busy->interactionEnabled()) << "one sync at a time";
        EXPECT_TRUE(add->interactionEnabled()) << "add account follows its own flags";
    }
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Added 3 event(s) to your Personal tasks."));
    EXPECT_FALSE(screen->isSyncing());
    const devbackend::HttpRequest sent = process.backend()->requestsTo(QStringLiteral("/api/v1/google/calendar/sync"), "POST").last();
    EXPECT_TRUE(sent.body.isEmpty());
    // The task list is read again and holds the new personal tasks.
    ASSERT_TRUE(test::pumpUntil([&] {
        int found = 0;
        for (const Task& task : window.state().read(taskProvider).state().tasks)
            found += task->title == QLatin1String("Design review") || task->title == QLatin1String("Vendor call")
                     || task->title == QLatin1String("Offsite prep");
        return found == 3;
    }));

    snacks.snacks->clear();
    button(QStringLiteral("calendarSetupSync"))->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("All 3 event(s) already in your tasks."));

    devbackend::standInConnectGoogle(process.backend()->store(), me(), QStringLiteral("ada@gmail.com"));
    process.backend()->store().setMeta(QStringLiteral("calendar_entries:") + me(), QStringLiteral("[]"));
    snacks.snacks->clear();
    button(QStringLiteral("calendarSetupSync"))->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("No upcoming events to add."));
}

TEST_F(CalendarSetupScreenTest, ARefusedSyncIsToldAndNothingIsSentSignedOut)
{
    devbackend::standInConnectGoogle(process.backend()->store(), me(), QStringLiteral("ada@gmail.com"));
    openOverTheStandIn();
    ASSERT_TRUE(test::pumpUntil([&] { return button(QStringLiteral("calendarSetupSync")) != nullptr; }));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/google/calendar/sync"),
                                     devbackend::ScriptedAnswer::json(503, Json{{"detail", "Calendar is busy"}}));
    button(QStringLiteral("calendarSetupSync"))->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Sync failed: Calendar is busy"));
    EXPECT_FALSE(screen->isSyncing());

    // Nobody signed in on the calls' window: the page says so and sends nothing.
    delete screen;
    screen = nullptr;
    test::TestWindow nobody{process};
    const qsizetype before = syncRequests();
    open(window.state(), CalendarSetupCalls::forWindow(nobody.state()));
    ASSERT_TRUE(test::pumpUntil([&] { return button(QStringLiteral("calendarSetupSync")) != nullptr; }));
    snacks.snacks->clear();
    button(QStringLiteral("calendarSetupSync"))->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Not logged in. Please sign in first."));
    EXPECT_EQ(syncRequests(), before);
    EXPECT_FALSE(screen->isSyncing());
}

TEST_F(CalendarSetupScreenTest, AFailedDisconnectKeepsTheAccountAndSaysSo)
{
    devbackend::standInConnectGoogle(process.backend()->store(), me(), QStringLiteral("ada@gmail.com"));
    devbackend::standInConnectGoogle(process.backend()->store(), me(), QStringLiteral("ada@work.io"));
    openOverTheStandIn();
    ASSERT_TRUE(test::pumpUntil([&] { return listed(QStringLiteral("ada@work.io")); }));
    EXPECT_EQ(shown(QStringLiteral("calendarSetupAccountPrimary")).size(), 1) << "only the primary account says so";

    // Cancelling asks nothing of the backend.
    button(QStringLiteral("calendarSetupDisconnect"))->activate();
    answer(false);
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/google/disconnect"), "DELETE").isEmpty());
    EXPECT_FALSE(screen->isDisconnecting());

    devbackend::standInRefuseGoogleDisconnect(process.backend()->store(), me(), 502, QStringLiteral("Google is unreachable"));
    button(QStringLiteral("calendarSetupDisconnect"))->activate();
    answer(true);
    ASSERT_TRUE(waitForSnack());
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Failed to disconnect: "))) << snack().toStdString();
    EXPECT_TRUE(snack().contains(QStringLiteral("Google is unreachable"))) << snack().toStdString();
    EXPECT_FALSE(screen->isDisconnecting());
    window.state().read(googleConnectionProvider).invalidate();
    ASSERT_TRUE(test::pumpUntil([&] { return !window.state().read(googleConnectionProvider).isReading(); }));
    test::drainEvents();
    EXPECT_TRUE(listed(QStringLiteral("ada@gmail.com"))) << "the backend keeps the account, so the page lists it";

    snacks.snacks->clear();
    button(QStringLiteral("calendarSetupDisconnect"))->activate();
    answer(true);
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("ada@gmail.com disconnected"));
    ASSERT_TRUE(test::pumpUntil([&] { return !listed(QStringLiteral("ada@gmail.com")); }));
    EXPECT_TRUE(listed(QStringLiteral("ada@work.io")));
}

} // namespace
} // namespace tolvik
