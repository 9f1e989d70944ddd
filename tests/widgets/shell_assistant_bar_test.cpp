#include "screens/shell/assistant_bar_actions.h"

#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

// The chat state's composer routing as a script: each send is answered by
// the next queued outcome (a refusal thrown, or where it went).
class BarSendScript final
{
public:
    QCoro::Task<ComposerSent> send(QString text, QStringList openDrafts)
    {
        sends.append(text);
        drafts.append(openDrafts);
        if (!refusals.isEmpty()) {
            std::exception_ptr refusal = refusals.takeFirst();
            if (refusal)
                std::rethrow_exception(refusal);
        }
        ComposerSent sent;
        sent.roomId = roomId;
        sent.draftId = draftId;
        lastDelivery = sent.posted;
        co_return sent;
    }
    bool canSendIn(const QString&, const QString&) const { return canSend; }
    QCoro::Task<bool> sendText(QString roomId, QString text)
    {
        plain.append(roomId + QLatin1Char(':') + text);
        co_return acceptPlain;
    }

    QStringList sends;
    QList<QStringList> drafts;
    QList<std::exception_ptr> refusals;
    QString roomId = QStringLiteral("room-a");
    std::optional<QString> draftId;
    std::optional<Completer<void>> lastDelivery;
    bool canSend = true;
    bool acceptPlain = true;
    QStringList plain;
};

class AssistantBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssistantBarActions::Env env;
        env.assistantRoomId = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(assistantRoom); };
        env.reloadAssistantHome = [this]() -> QCoro::Task<std::optional<QString>> {
            ++reloads;
            co_return reloadedRoom;
        };
        env.signedInUserId = [this] { return user; };
        env.snackBarHost = [this] { return snacks.get(); };
        env.selectChat = [this](QString roomId) -> QCoro::Task<void> {
            opened.append(QStringLiteral("select:") + roomId);
            co_return;
        };
        env.pushRoomPage = [this](const QString& roomId) { opened.append(QStringLiteral("page:") + roomId); };
        env.openInRail = [this](const QString& roomId) { opened.append(QStringLiteral("rail:") + roomId); };
        env.linkedColumnThreadId = [this] { return linkedThread; };
        env.railDraftRoomId = [] { return std::optional<QString>(QStringLiteral("rail-draft")); };
        env.roomById = [](QString roomId) -> QCoro::Task<std::optional<ChatRoom>> {
            ChatRoom room;
            room.id = roomId;
            co_return room;
        };
        env.showInLinkedColumn = [this](const ChatRoom& room) { opened.append(QStringLiteral("column:") + room.id); };
        env.captureLive = [this] { return captureLive; };
        env.stopCapture = [this] { recording.append(QStringLiteral("stop")); };
        env.canRecordMeetings = [] { return true; };
        env.recordMeetingInPerson = [this] { recording.append(QStringLiteral("record")); };
        env.routedSend = [this](QString text, QStringList openDrafts) { return script.send(text, openDrafts); };
        env.canSendIn = [this](const QString& roomId, const QString& authorId) { return script.canSendIn(roomId, authorId); };
        env.sendText = [this](QString roomId, QString text) { return script.sendText(roomId, text); };
        actions = std::make_unique<AssistantBarActions>(state, std::move(env));
    }
    void TearDown() override
    {
        actions.reset();
        snacks.reset();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QString draft() { return state.read(wendoBarDraftProvider(key)).state(); }
    void setDraft(const QString& text) { state.read(wendoBarDraftProvider(key)).setText(text); }
    void routed(const QString& text, bool narrow = false)
    {
        test::waitForTask(actions->sendRoutedMessage(text, key, true, narrow));
        settle();
    }
    QPushButton* retryButton() const
    {
        return snacks->currentBar() ? snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"))
                                    : nullptr;
    }

    test::FakeClock clock;
    StateContainer state;
    test::SnackWindow ui;
    QWidget& window = ui.window;
    std::unique_ptr<SnackBarHost>& snacks = ui.snacks;
    BarSendScript script;
    std::unique_ptr<AssistantBarActions> actions;
    WendoBarDraftKey key{QStringLiteral("team-1"), QStringLiteral("u1")};
    std::optional<QString> user = QStringLiteral("u1");
    std::optional<QString> assistantRoom = QStringLiteral("wendo-room");
    std::optional<QString> reloadedRoom;
    int reloads = 0;
    std::optional<QString> linkedThread;
    bool captureLive = false;
    QStringList opened;
    QStringList recording;
};

// A refused routed send puts the text back and offers "Retry", which takes
// it out again (when the bar still reads it) and sends the same text.
TEST_F(AssistantBarTest, ARefusedRoutedSendComesBackToTheBarWithRetry)
{
    script.refusals = {std::make_exception_ptr(std::runtime_error("403"))};
    routed(QStringLiteral("hello"));
    EXPECT_EQ(draft(), QStringLiteral("hello"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't send it. It is back in the bar."));
    ASSERT_NE(retryButton(), nullptr);
    EXPECT_EQ(retryButton()->text(), QStringLiteral("Retry"));
    EXPECT_EQ(actions->pendingBarSends(), 0);
    EXPECT_EQ(script.drafts.first(), QStringList{QStringLiteral("rail-draft")});

    // It stays until acted on.
    clock.advanceMs(60000);
    settle();
    ASSERT_NE(retryButton(), nullptr);
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(draft(), QString());
    EXPECT_EQ(script.sends, (QStringList{QStringLiteral("hello"), QStringLiteral("hello")}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("rail:room-a")});
}

TEST_F(AssistantBarTest, TypingMeanwhileKeepsBothAndRetryLeavesTheDraft)
{
    script.refusals = {std::make_exception_ptr(std::runtime_error("refused"))};
    setDraft(QStringLiteral("next"));
    routed(QStringLiteral("hello"));
    EXPECT_EQ(draft(), QStringLiteral("hello\nnext"));
    ASSERT_NE(retryButton(), nullptr);
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(draft(), QStringLiteral("hello\nnext"));
    EXPECT_EQ(script.sends.size(), 2);

    // The failed text already in the bar is not doubled.
    actions->restoreBarDraft(key, QStringLiteral("hello\nnext"));
    EXPECT_EQ(draft(), QStringLiteral("hello\nnext"));
}

TEST_F(AssistantBarTest, RefusalsSayTheirOwnTextAndNotSeatedHasNoRetry)
{
    script.refusals = {std::make_exception_ptr(ComposerNotSeated(QStringList{QStringLiteral("Ann")}))};
    routed(QStringLiteral("@Ann hi"));
    EXPECT_EQ(draft(), QStringLiteral("@Ann hi"));
    EXPECT_EQ(snacks->currentText(), composerNotSeatedMessage({QStringLiteral("Ann")}));
    EXPECT_EQ(retryButton(), nullptr);
    clock.advanceMs(10000);
    settle();
    EXPECT_FALSE(snacks->isShowing());

    setDraft(QString());
    script.refusals = {std::make_exception_ptr(ComposerSendException(QStringLiteral("Couldn't reach Wendo.")))};
    routed(QStringLiteral("hi"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't reach Wendo. It is back in the bar."));
    EXPECT_NE(retryButton(), nullptr);
}

// A delivery refused after the send ended still brings the text back; a
// change of user in between restores and reports nothing.
TEST_F(AssistantBarTest, ALateDeliveryFailureIsReportedOnlyToTheSameAuthor)
{
    routed(QStringLiteral("late"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("rail:room-a")});
    ASSERT_TRUE(script.lastDelivery);
    script.lastDelivery->fail(ComposerSendException(QStringLiteral("The room is closed.")));
    settle();
    EXPECT_EQ(draft(), QStringLiteral("late"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("The room is closed. It is back in the bar."));

    snacks->clear();
    setDraft(QString());
    routed(QStringLiteral("other"));
    user = QStringLiteral("u2");
    script.lastDelivery->fail(ComposerSendException(QStringLiteral("No.")));
    settle();
    EXPECT_EQ(draft(), QString());
    EXPECT_FALSE(snacks->isShowing());
}

TEST_F(AssistantBarTest, TheRoomOpensAsAPageWhenNarrowOrInTheLinkedColumnForItsThread)
{
    routed(QStringLiteral("a"), true);
    linkedThread = QStringLiteral("thread-1");
    script.draftId = QStringLiteral("thread-1");
    script.roomId = QStringLiteral("thread-room");
    routed(QStringLiteral("b"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("page:room-a"), QStringLiteral("column:thread-room")}));
    EXPECT_EQ(script.drafts.last(), (QStringList{QStringLiteral("thread-1"), QStringLiteral("rail-draft")}));
}

TEST_F(AssistantBarTest, APlainSendClearsTheBarOnlyWhenAccepted)
{
    setDraft(QStringLiteral("hi"));
    assistantRoom.reset();
    test::waitForTask(actions->sendWendoMessage(QStringLiteral("hi"), key, false));
    EXPECT_TRUE(script.plain.isEmpty());
    EXPECT_EQ(draft(), QStringLiteral("hi"));

    assistantRoom = QStringLiteral("wendo-room");
    script.acceptPlain = false;
    test::waitForTask(actions->sendWendoMessage(QStringLiteral("hi"), key, true));
    EXPECT_EQ(draft(), QStringLiteral("hi"));

    script.acceptPlain = true;
    test::waitForTask(actions->sendWendoMessage(QStringLiteral("hi"), key, true));
    EXPECT_EQ(script.plain, (QStringList{QStringLiteral("wendo-room:hi"), QStringLiteral("wendo-room:hi")}));
    EXPECT_EQ(draft(), QString());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("select:wendo-room"), QStringLiteral("select:wendo-room"),
                                   QStringLiteral("page:wendo-room")}));
}

// The home room not known yet (the assistant home never read on this page): it is read again,
// the question goes there; when that fails too the bar says so instead of dropping the text quietly.
TEST_F(AssistantBarTest, APlainSendReadsTheHomeAgainWhenItsRoomIsNotKnownYet)
{
    setDraft(QStringLiteral("where does the release stand?"));
    assistantRoom.reset();
    reloadedRoom = QStringLiteral("home-room");
    test::waitForTask(actions->sendWendoMessage(QStringLiteral("where does the release stand?"), key, false));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(script.plain, QStringList{QStringLiteral("home-room:where does the release stand?")});
    EXPECT_EQ(opened, QStringList{QStringLiteral("select:home-room")});
    EXPECT_EQ(draft(), QString());

    reloadedRoom.reset();
    setDraft(QStringLiteral("again"));
    test::waitForTask(actions->sendWendoMessage(QStringLiteral("again"), key, false));
    settle();
    EXPECT_EQ(script.plain.size(), 1);
    EXPECT_EQ(draft(), QStringLiteral("again"));
    ASSERT_NE(snacks->currentBar(), nullptr);
    auto* text = snacks->currentBar()->findChild<QLabel*>(QStringLiteral("snackBarText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Couldn't reach Wendo. Check your connection."));

    // A known room is used as it is, with no second read.
    assistantRoom = QStringLiteral("wendo-room");
    test::waitForTask(actions->sendWendoMessage(QStringLiteral("again"), key, false));
    EXPECT_EQ(reloads, 2);
}

TEST_F(AssistantBarTest, RecordingOptionsStopALiveCaptureAtOnceElseOfferTheMenu)
{
    QWidget control(&window);
    control.setGeometry(10, 500, 40, 40);
    control.show();
    captureLive = true;
    actions->showRecordingOptions(&control);
    EXPECT_EQ(recording, QStringList{QStringLiteral("stop")});
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("recordingOptionsMenu")), nullptr);

    captureLive = false;
    actions->showRecordingOptions(&control);
    settle();
    auto* record = window.findChild<QWidget*>(QStringLiteral("recordingOptionRecord"));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("recordingOptionUpload")), nullptr);
    EXPECT_EQ(record->height(), 48);
    QTest::mouseClick(record, Qt::LeftButton);
    settle();
    EXPECT_EQ(recording, (QStringList{QStringLiteral("stop"), QStringLiteral("record")}));
}

} // namespace
} // namespace tolvik
