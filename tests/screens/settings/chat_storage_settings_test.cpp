#include "providers/preferences/media_storage_settings.h"
#include "providers/state/state_container.h"
#include "screens/settings/chat_storage_settings_screen.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <stdexcept>

namespace tolvik {

class ChatStorageSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::resetForTesting(); }
    void TearDown() override
    {
        screen.reset();
        state.reset();
        Preferences::resetForTesting();
    }

    void open(bool appBar = false)
    {
        ChatStorageSettingsScreen::Options options;
        options.showAppBar = appBar;
        options.photoLibraryAccess = [this] { return libraryAccess; };
        options.reset = [this]() -> QCoro::Task<void> {
            ++resets;
            Completer<bool>* gate = resetGate.get();
            bool ok = true;
            if (gate)
                ok = co_await gate->task();
            if (!ok)
                throw std::runtime_error("disk full");
        };
        screen = std::make_unique<ChatStorageSettingsScreen>(*state, std::move(options), &window.window);
        screen->resize(700, 600);
        screen->show();
    }
    void settle()
    {
        clock.advanceMs(400);
        test::drainEvents();
    }
    // Answers the open confirmation.
    void answer(bool yes)
    {
        settle();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_EQ(routes.size(), 1);
        AppButton* choice =
            routes.last()->findChild<AppButton*>(yes ? QStringLiteral("confirmAccept") : QStringLiteral("confirmCancel"));
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton);
        settle();
    }

    test::FakeClock clock;
    test::SnackWindow window{1000, 800};
    std::unique_ptr<StateContainer> state = std::make_unique<StateContainer>();
    std::unique_ptr<ChatStorageSettingsScreen> screen;
    std::unique_ptr<Completer<bool>> resetGate;
    int resets = 0;
    bool libraryAccess = true;
};

TEST_F(ChatStorageSettingsTest, TheSwitchStartsOffAndStaysOnAfterARestart)
{
    open();
    ASSERT_NE(screen->saveReceivedRow(), nullptr);
    EXPECT_FALSE(screen->saveReceivedRow()->value());
    screen->saveReceivedRow()->toggle();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->saveReceivedRow()->value(); }));
    EXPECT_EQ(Preferences::instance().getBool(QString::fromLatin1(MediaStorageSettingsNotifier::kKey)), true);

    // A new window state reads the preference again.
    screen.reset();
    state = std::make_unique<StateContainer>();
    open();
    EXPECT_TRUE(screen->saveReceivedRow()->value());
    EXPECT_TRUE(MediaStorageSettingsNotifier::isEnabled());

    screen->saveReceivedRow()->toggle();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->saveReceivedRow()->value(); }));
    EXPECT_FALSE(MediaStorageSettingsNotifier::isEnabled());
}

// Without leave to add to the photo library the switch stays off and says where to allow it.
TEST_F(ChatStorageSettingsTest, WithoutLibraryAccessSavingStaysOffAndSaysWhere)
{
    libraryAccess = false;
    open();
    screen->saveReceivedRow()->toggle();
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->currentText().contains(QStringLiteral("Photos")); }));
    EXPECT_EQ(window.snacks->currentText(),
              QStringLiteral("Allow Tolvik to add photos in Settings, Privacy & Security, Photos to save them to your "
                             "gallery."));
    settle();
    EXPECT_FALSE(screen->saveReceivedRow()->value());
    EXPECT_FALSE(MediaStorageSettingsNotifier::isEnabled());
}

TEST_F(ChatStorageSettingsTest, OnlyTheRoutesPageHasTheBar)
{
    open(false);
    EXPECT_EQ(screen->appBar(), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("chat-storage-app-bar")), nullptr);
    screen.reset();
    open(true);
    ASSERT_NE(screen->appBar(), nullptr);
    auto* title = screen->findChild<QLabel*>(QStringLiteral("chat-storage-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Chat storage"));
}

TEST_F(ChatStorageSettingsTest, CancelRunsNoReset)
{
    open();
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    answer(false);
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(screen->isResetting());
    EXPECT_FALSE(screen->resetButton()->isLoading());
    EXPECT_TRUE(screen->resetButton()->interactionEnabled());
    EXPECT_TRUE(window.snacks->currentText().isEmpty());
}

TEST_F(ChatStorageSettingsTest, AResetIsBusyUntilItEndsAndASecondTapDoesNothing)
{
    resetGate = std::make_unique<Completer<bool>>();
    open();
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    answer(true);
    ASSERT_EQ(resets, 1);
    EXPECT_TRUE(screen->isResetting());
    EXPECT_TRUE(screen->resetButton()->isLoading());
    EXPECT_FALSE(screen->resetButton()->interactionEnabled());

    // A second tap while it runs asks nothing and resets nothing.
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(PanelRoute::openRoutes(&window.window).isEmpty());

    resetGate->complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->isResetting(); }));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Chat cache cleared. Please restart the app to re-sync."));
    EXPECT_TRUE(screen->resetButton()->interactionEnabled());
}

TEST_F(ChatStorageSettingsTest, AFailedResetSaysWhyAndEnablesTheButtonAgain)
{
    resetGate = std::make_unique<Completer<bool>>();
    open();
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    answer(true);
    resetGate->complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->isResetting(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Reset failed: disk full"));
    EXPECT_FALSE(screen->resetButton()->isLoading());
    EXPECT_TRUE(screen->resetButton()->interactionEnabled());
}

} // namespace tolvik
