#include "widgets/chat/composer/composer_stop_button.h"
#include "widgets/chat/composer/link_edit_dialog.h"
#include "screens/chat/composer/message_input.h"

#include "providers/chat/composer/message_input_state.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QTextCursor>

#include <memory>
#include <stdexcept>

namespace tolvik::test {
namespace {

TEST(LinkEditDialog, SavesOnlySafeAddressesAndTypingClearsTheError)
{
    struct Case
    {
        const char* url;
        bool saves;
    };
    const Case cases[] = {
        {"https://x.y", true},     {"  http://x.y/a  ", true}, {"HTTPS://X.Y", true}, {"mailto:a@b.c", true},
        {"ftp://x", false},        {"x.y", false},             {"", false},           {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        LinkEditDialog dialog(QStringLiteral(" docs "));
        dialog.urlField()->setText(QString::fromUtf8(c.url));
        const std::optional<LinkDialogResult> result = dialog.save();
        EXPECT_EQ(result.has_value(), c.saves) << c.url;
        if (result) {
            EXPECT_EQ(result->text, QStringLiteral("docs")) << c.url;
            EXPECT_EQ(result->url, QString::fromUtf8(c.url).trimmed()) << c.url;
            EXPECT_TRUE(dialog.errorText().isEmpty());
        } else {
            EXPECT_EQ(dialog.errorText(), QStringLiteral("Enter a valid http, https, or mailto link")) << c.url;
            dialog.textField()->setText(QStringLiteral("other"));
            EXPECT_TRUE(dialog.errorText().isEmpty()) << c.url;
        }
    }
}

// A composer inside a window that has an overlay host, as the room screen's does.
class ComposerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("u-a"));
        input = new MessageInput(*state, ChatMediaServices{}, &window.window);
        input->setGeometry(0, 480, 900, 120);
        input->show();
    }

    void TearDown() override
    {
        delete input;
        drainEvents();
    }

    AtomTextEdit* field() const { return static_cast<AtomTextEdit*>(input->field()); }

    void select(qsizetype from, qsizetype to)
    {
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(int(from));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        field()->setTextCursor(cursor);
    }

    LinkEditDialog* pressCtrlK()
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QCoreApplication::sendEvent(field(), &key);
        drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last()->findChild<LinkEditDialog*>();
    }

    SnackWindow window;
    std::unique_ptr<MessageInputState> state;
    MessageInput* input = nullptr;
};

TEST_F(ComposerLinkTest, CtrlKTurnsTheSelectionIntoALink)
{
    field()->setRawText(QStringLiteral("see docs here"));
    select(4, 8);
    LinkEditDialog* dialog = pressCtrlK();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textField()->text(), QStringLiteral("docs"));
    EXPECT_TRUE(dialog->urlField()->text().isEmpty());

    // An unsafe address keeps the dialog open and writes nothing.
    dialog->urlField()->setText(QStringLiteral("ftp://x"));
    QTest::mouseClick(dialog->findChild<AppButton*>(QStringLiteral("link-save-button")), Qt::LeftButton);
    drainEvents();
    ASSERT_FALSE(PanelRoute::openRoutes(&window.window).isEmpty());
    EXPECT_EQ(field()->rawText(), QStringLiteral("see docs here"));

    dialog->urlField()->setText(QStringLiteral(" https://x.y "));
    QTest::mouseClick(dialog->findChild<AppButton*>(QStringLiteral("link-save-button")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return field()->rawText() != QStringLiteral("see docs here"); }));
    EXPECT_EQ(field()->rawText(), QStringLiteral("see [docs](https://x.y) here"));
    EXPECT_EQ(field()->rawOffsetOf(field()->textCursor().position()), 23);
    EXPECT_TRUE(state->hasContent());
}

TEST_F(ComposerLinkTest, CancelLeavesTheTextAndAMailAddressLabelsItself)
{
    field()->setRawText(QStringLiteral("hi "));
    select(3, 3);
    LinkEditDialog* dialog = pressCtrlK();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<AppButton*>(QStringLiteral("link-cancel-button")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }));
    drainEvents();
    EXPECT_EQ(field()->rawText(), QStringLiteral("hi "));

    dialog = pressCtrlK();
    ASSERT_NE(dialog, nullptr);
    dialog->urlField()->setText(QStringLiteral("mailto:a@b.c"));
    QTest::mouseClick(dialog->findChild<AppButton*>(QStringLiteral("link-save-button")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return field()->rawText() != QStringLiteral("hi "); }));
    EXPECT_EQ(field()->rawText(), QStringLiteral("hi [mailto:a@b.c](mailto:a@b.c)"));
}

class ComposerStopTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A stop still waiting on its answer ends before the window goes.
        if (held)
            held->complete(false);
        drainEvents();
    }

    FakeClock clock;
    SnackWindow window;
    std::optional<Completer<bool>> held;
};

TEST_F(ComposerStopTest, TwoQuickPressesAskOnceAndASuccessHoldsTheSpinnerFor15s)
{
    int asked = 0;
    int refreshed = 0;
    held.emplace();
    ComposerStopConfig config;
    config.runId = QStringLiteral("run-1");
    config.label = QStringLiteral("Wendo");
    config.runStopper = [&](QString runId) -> QCoro::Task<bool> {
        EXPECT_EQ(runId, QStringLiteral("run-1"));
        ++asked;
        return held->task();
    };
    config.stopped = [&refreshed]() -> QCoro::Task<void> {
        ++refreshed;
        throw std::runtime_error("refresh failed");
        co_return;
    };
    auto* key = new ComposerStopButton(config, &window.window);
    key->show();
    EXPECT_EQ(key->objectName(), QStringLiteral("composer_stop_run-1"));
    EXPECT_EQ(key->label(), QStringLiteral("Stop Wendo"));
    QTest::mouseClick(key, Qt::LeftButton);
    QTest::mouseClick(key, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(key->isBusy());

    held->complete(true);
    held.reset();
    ASSERT_TRUE(pumpUntil([&] { return refreshed == 1; }));
    // The refresh's error is ignored; the spinner stays until 15 s have passed.
    clock.advanceMs(14'900);
    EXPECT_TRUE(key->isBusy());
    clock.advanceMs(200);
    EXPECT_FALSE(key->isBusy());
    EXPECT_FALSE(window.snacks->isShowing());
}

TEST_F(ComposerStopTest, ARefusalOrErrorSaysSoAndTheKeyWorksAgain)
{
    struct Case
    {
        const char* name;
        bool roomWide;
        bool throws;
        QString text;
    };
    const Case cases[] = {
        {"run not stopped", false, false, QStringLiteral("Couldn't stop Ada. Try again.")},
        {"run stop failed", false, true, QStringLiteral("Couldn't stop Ada. Try again.")},
        {"room stop failed", true, true, QStringLiteral("Couldn't stop all agents. Try again.")},
    };
    for (const Case& c : cases) {
        ComposerStopConfig config;
        config.label = QStringLiteral("Ada");
        if (c.roomWide)
            config.roomId = QStringLiteral("r1");
        else
            config.runId = QStringLiteral("run-2");
        const bool throws = c.throws;
        config.runStopper = [throws](QString) -> QCoro::Task<bool> {
            if (throws)
                throw std::runtime_error("offline");
            co_return false;
        };
        config.roomStopper = [](QString) -> QCoro::Task<void> {
            throw std::runtime_error("offline");
            co_return;
        };
        auto* key = new ComposerStopButton(config, &window.window);
        key->show();
        if (c.roomWide) {
            EXPECT_EQ(key->objectName(), QStringLiteral("composer_stop_all_r1"));
            EXPECT_EQ(key->label(), QStringLiteral("Stop all agents"));
        }
        QTest::mouseClick(key, Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return window.snacks->isShowing(); })) << c.name;
        EXPECT_EQ(window.snacks->currentText(), c.text) << c.name;
        EXPECT_FALSE(key->isBusy()) << c.name;
        EXPECT_TRUE(key->hasAction()) << c.name;
        window.snacks->clear();
        delete key;
        drainEvents();
    }
}

TEST(ComposerStopKeys, TheComposerShowsOneKeyAndAStopAllRoomWins)
{
    MessageInputState state(MessageInputState::Callbacks{}, MessageInputState::Deps{});
    state.start(std::nullopt, QStringLiteral("u-a"));
    MessageInput input(state, ChatMediaServices{});
    input.resize(900, 120);
    input.show();
    EXPECT_EQ(input.stopKey(), nullptr);

    const ComposerStopConfig actions;
    input.setAgentStop({StoppableRun{QStringLiteral("Ada"), QStringLiteral("run-1")}, std::nullopt}, actions);
    ASSERT_NE(input.stopKey(), nullptr);
    EXPECT_EQ(input.stopKey()->objectName(), QStringLiteral("composer_stop_run-1"));
    EXPECT_TRUE(input.stopKey()->isVisibleTo(&input));

    input.setAgentStop({StoppableRun{QStringLiteral("Ada"), QStringLiteral("run-1")}, QStringLiteral("r1")}, actions);
    ASSERT_NE(input.stopKey(), nullptr);
    EXPECT_EQ(input.stopKey()->objectName(), QStringLiteral("composer_stop_all_r1"));
    EXPECT_EQ(input.stopKey()->config().label, QStringLiteral("Wendo"));

    // Text to send hides the key behind the send button.
    input.field()->setPlainText(QStringLiteral("hello"));
    drainEvents();
    EXPECT_FALSE(input.stopKey()->isVisibleTo(&input));

    input.setAgentStop({}, actions);
    EXPECT_EQ(input.stopKey(), nullptr);
}

} // namespace
} // namespace tolvik::test
