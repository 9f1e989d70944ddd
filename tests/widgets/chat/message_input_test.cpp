#include "screens/chat/composer/message_input.h"

#include "providers/chat/composer/message_input_state.h"
#include "support/ui/paint_count.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTest>
#include <QTextEdit>
#include <QAbstractButton>

#include <functional>
#include <memory>

namespace tolvik::test {
namespace {

// A composer with no room selected, so nothing reaches the chat cache.
class MessageInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType, RoomSendOptions) { sent.append(content); };
        state = std::make_unique<MessageInputState>(callbacks, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("u-a"));
        input = std::make_unique<MessageInput>(*state, ChatMediaServices{});
        input->resize(900, 120);
        input->show();
    }

    // Sends the key to the field as the window would.
    void press(int key, Qt::KeyboardModifiers modifiers, const QString& text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(input->field(), &event);
    }

    void type(const QString& text) { input->field()->setPlainText(text); }

    QStringList sent;
    std::unique_ptr<MessageInputState> state;
    std::unique_ptr<MessageInput> input;
};

TEST_F(MessageInputTest, EnterSendsOnlyWhenTheComposerCanSend)
{
    struct Case
    {
        const char* text;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each is left to the field, which makes a new line.
    const Case cases[] = {
        {"   ", Qt::Key_Return, Qt::NoModifier}, // cannot send
        {"hi", Qt::Key_Return, Qt::ShiftModifier},
        {"hi", Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        type(QString::fromUtf8(c.text));
        input->field()->moveCursor(QTextCursor::End);
        press(c.key, c.modifiers, QStringLiteral("\r"));
        EXPECT_EQ(input->field()->toPlainText(), QString::fromUtf8(c.text) + QLatin1Char('\n')) << c.text;
    }
    EXPECT_TRUE(sent.isEmpty());

    type(QStringLiteral("hello"));
    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(sent, QStringList{QStringLiteral("hello")});
    EXPECT_TRUE(input->field()->toPlainText().isEmpty());
}

TEST_F(MessageInputTest, CtrlKIsTakenBeforeTheFieldAndMetaKIsNot)
{
    QSignalSpy link(input.get(), &MessageInput::linkRequested);
    type(QStringLiteral("keep this"));
    input->field()->moveCursor(QTextCursor::Start);
    QKeyEvent overrideCtrl(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier);
    overrideCtrl.ignore();
    QCoreApplication::sendEvent(input->field(), &overrideCtrl);
    EXPECT_TRUE(overrideCtrl.isAccepted());
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(link.count(), 1);
    // Not the field's delete-to-end-of-line.
    EXPECT_EQ(input->field()->toPlainText(), QStringLiteral("keep this"));

    press(Qt::Key_K, Qt::MetaModifier);
    EXPECT_EQ(link.count(), 1);
}

TEST_F(MessageInputTest, TheMentionPickerGetsKeysFirst)
{
    int picked = 0;
    input->setMentionPickerKeys([&picked](QKeyEvent& key) {
        if (key.key() != Qt::Key_Return)
            return false;
        ++picked;
        return true;
    });
    type(QStringLiteral("@An"));
    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(input->field()->toPlainText(), QStringLiteral("@An"));
    EXPECT_EQ(picked, 1);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(MessageInputTest, ReadOnlyReasonHidesTheComposerAndKeepsTheText)
{
    type(QStringLiteral("half written"));
    input->setReadOnlyReason(QStringLiteral("Only admins can post here"));
    auto* reason = input->findChild<QLabel*>(QStringLiteral("composerReadOnly"));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), QStringLiteral("Only admins can post here"));
    EXPECT_FALSE(input->findChild<QWidget*>(QStringLiteral("composerShell"))->isVisible());

    input->setReadOnlyReason(std::nullopt);
    EXPECT_FALSE(reason->isVisible());
    EXPECT_EQ(input->field()->toPlainText(), QStringLiteral("half written"));
    EXPECT_EQ(state->text(), QStringLiteral("half written"));
}

TEST_F(MessageInputTest, SendKeyForContentAndTheHdChipOnlyBesideImages)
{
    auto* send = input->findChild<QAbstractButton*>(QStringLiteral("composerSend"));
    auto* dictate = input->findChild<QAbstractButton*>(QStringLiteral("composerDictate"));
    auto* hd = input->findChild<QPushButton*>(QStringLiteral("composerHdChip"));
    type(QStringLiteral("   "));
    EXPECT_FALSE(send->isVisible());
    EXPECT_TRUE(dictate->isVisible());

    PendingAttachment doc;
    doc.id = QStringLiteral("d");
    doc.fileName = QStringLiteral("a.pdf");
    doc.localFilePath = QStringLiteral("/tmp/a.pdf");
    state->stageAttachment(doc);
    EXPECT_TRUE(send->isVisible());
    EXPECT_FALSE(hd->isVisible());
    EXPECT_EQ(input->field()->placeholderText(), QStringLiteral("Add a caption..."));

    PendingAttachment image = doc;
    image.id = QStringLiteral("i");
    image.type = MessageType::image;
    state->stageAttachment(image);
    EXPECT_TRUE(hd->isVisible());
}

TEST_F(MessageInputTest, NarrowWindowsTradeTheEmojiKeyForACameraWhileEmpty)
{
    auto* emoji = input->findChild<QWidget*>(QStringLiteral("composerEmoji"));
    auto* camera = input->findChild<QWidget*>(QStringLiteral("composerCamera"));
    EXPECT_TRUE(emoji->isVisible());
    EXPECT_FALSE(camera->isVisible());
    EXPECT_EQ(input->field()->placeholderText(), QStringLiteral("Type a message... (@ to mention)"));

    input->window()->resize(500, 160);
    EXPECT_FALSE(emoji->isVisible());
    EXPECT_TRUE(camera->isVisible());
    EXPECT_EQ(input->field()->placeholderText(), QStringLiteral("Message"));
    EXPECT_EQ(input->findChild<QWidget*>(QStringLiteral("composerSend"))->width(), 40);
    type(QStringLiteral("x"));
    EXPECT_FALSE(camera->isVisible());
}

TEST_F(MessageInputTest, NoticeHidesWhileTheAudienceIsPrivate)
{
    auto* notice = input->findChild<QWidget*>(QStringLiteral("composerNotice"));
    EXPECT_FALSE(notice->isVisible());
    input->setNotice(QStringLiteral("Replies here go to the whole team"));
    EXPECT_TRUE(notice->isVisible());
    input->setAudiencePrivate(true);
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(MessageInputTest, HeldBackEmailReplyDisablesTheSendKey)
{
    auto* send = input->findChild<QAbstractButton*>(QStringLiteral("composerSend"));
    state->external().setExternalAudience(true, true, false);
    EXPECT_TRUE(send->isVisible());
    EXPECT_TRUE(send->isEnabled());
    state->external().setExternalAudience(true, true, true);
    EXPECT_FALSE(send->isEnabled());
}

TEST_F(MessageInputTest, ANewReplyTargetFocusesTheFieldAfterTheEvent)
{
    auto* other = new QLineEdit(input.get());
    other->show();
    const auto focusAfter = [&](std::optional<QString> target) {
        other->setFocus();
        input->setReplyToMessageId(std::move(target));
        EXPECT_FALSE(input->field()->hasFocus()); // not before the next turn of the loop
        QCoreApplication::processEvents();
        return input->field()->hasFocus();
    };
    input->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(input.get()));
    EXPECT_TRUE(focusAfter(QStringLiteral("m1")));
    EXPECT_FALSE(focusAfter(QStringLiteral("m1")));
    EXPECT_FALSE(focusAfter(std::nullopt));
    EXPECT_TRUE(focusAfter(QStringLiteral("m2")));
}

TEST(MessageComposerTest, ThePlainComposerTellsTheUsersEditsAndSendsButNotItsOwnWrites)
{
    MessageComposer composer(ChatMediaServices{});
    composer.resize(900, 120);
    composer.show();
    QStringList edits;
    int sends = 0;
    QObject::connect(&composer, &MessageComposer::textEdited, [&edits](const QString& text) { edits.append(text); });
    QObject::connect(&composer, &MessageComposer::sendRequested, [&sends] { ++sends; });
    const auto enter = [&composer] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(composer.field(), &event);
    };

    composer.replaceText(QStringLiteral("a loaded draft"));
    EXPECT_EQ(composer.field()->toPlainText(), QStringLiteral("a loaded draft"));
    EXPECT_TRUE(edits.isEmpty()) << "the composer's own write is no edit";
    composer.setFieldText(QStringLiteral("typed"));
    EXPECT_EQ(edits, QStringList{QStringLiteral("typed")});

    // Enter follows the draft it was given, not the field.
    enter();
    EXPECT_EQ(sends, 0);
    ComposerDraftShown draft;
    draft.text = QStringLiteral("typed");
    draft.hasContent = true;
    draft.canSend = true;
    composer.setDraft(draft);
    auto* send = composer.findChild<QAbstractButton*>(QStringLiteral("composerSend"));
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isVisible());
    enter();
    send->click();
    EXPECT_EQ(sends, 2);

    // A held-back e-mail reply keeps the key but takes its action away.
    draft.externalActive = true;
    draft.heldBack = true;
    composer.setDraft(draft);
    EXPECT_FALSE(send->isEnabled());
}

// The composer paints the outline of its shell itself, under its children. A refresh that
// leaves the outline as painted (a room switch: another hint, the same empty draft) must
// not paint it again; one that changes it (read-only and back, focus) must.
TEST(MessageComposerTest, TheShellOutlineIsPaintedAgainOnlyWhenItChanges)
{
    MessageComposer composer(ChatMediaServices{});
    composer.resize(900, 120);
    composer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&composer));
    QCoreApplication::processEvents();
    struct Painted : QObject
    {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    composer.installEventFilter(&painted);
    const auto leftEdgeOf = [&composer](const char* name) {
        const QRect box = composer.findChild<QWidget*>(QString::fromLatin1(name))->geometry();
        return QPoint(box.left(), box.center().y());
    };
    const auto paintedAfter = [&](const std::function<void()>& change, const char* box) {
        QCoreApplication::processEvents();
        painted.region = {};
        change();
        QCoreApplication::processEvents();
        return painted.region.contains(leftEdgeOf(box));
    };

    EXPECT_FALSE(paintedAfter(
        [&] {
            composer.setHintText(QStringLiteral("Message Room 2"));
            composer.setDraft(ComposerDraftShown{});
            composer.setNotice(std::nullopt);
        },
        "composerShell"));
    EXPECT_TRUE(paintedAfter([&] { composer.setReadOnlyReason(QStringLiteral("You left this room")); },
                             "composerReadOnlyBox"));
    EXPECT_TRUE(paintedAfter([&] { composer.setReadOnlyReason(std::nullopt); }, "composerShell"));
    EXPECT_TRUE(paintedAfter([&] { composer.field()->setFocus(); }, "composerShell")) << "the focused border";
}

// A room switch sets the composer's draft, voice, hint and notice again, mostly to what they
// were. The field and the keys then show what they showed and must not repaint; a change they
// show (text in the draft, a live dictation) repaints them.
TEST(MessageComposerTest, AnUnchangedRefreshRepaintsNeitherTheFieldNorTheKeys)
{
    MessageComposer composer(ChatMediaServices{});
    composer.enableRecordingBar();
    composer.setDraft(ComposerDraftShown{}, ComposerVoiceShown{});
    composer.resize(900, 120);
    composer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&composer));
    auto* dictate = composer.findChild<QWidget*>(QStringLiteral("composerDictate"));
    ASSERT_NE(dictate, nullptr);
    ASSERT_TRUE(dictate->isVisible());
    PaintCount painted{composer.field(), composer.field()->viewport(), dictate};
    const QMargins padding = composer.field()->contentsMargins();

    painted.countAfter([&] {
        for (int i = 0; i < 3; ++i) {
            composer.setHintText(std::nullopt);
            composer.setDraft(ComposerDraftShown{}, ComposerVoiceShown{});
            composer.setNotice(std::nullopt);
        }
    });
    EXPECT_EQ(painted.count(composer.field()->viewport()), 0);
    EXPECT_EQ(painted.count(dictate), 0);
    EXPECT_EQ(composer.field()->contentsMargins(), padding) << "the field's padding stays as it was";

    ComposerVoiceShown live;
    live.live = DictationState::listening;
    painted.countAfter([&] { composer.setDraft(ComposerDraftShown{}, live); });
    EXPECT_GE(painted.count(dictate), 1) << "the live key";
    painted.countAfter([&] { composer.setHintText(QStringLiteral("Message Room 2")); });
    EXPECT_GE(painted.count(composer.field()->viewport()), 1) << "another placeholder";
}

} // namespace
} // namespace tolvik::test
