#include "widgets/chat/composer/composer_attachment_actions.h"

#include "core/chat/entity_mention.h"
#include "models/chat/composer/composer_attachment_actions.h"
#include "providers/chat/composer/message_input_state.h"
#include "support/fakes/recording_host_channels.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/chat/composer/desktop_attachment_menu.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace tolvik::test {
namespace {

ChatRoom attachmentRoom(ChatRoomType type, std::optional<QString> mailSource = std::nullopt)
{
    ChatRoom room;
    room.id = QStringLiteral("room-1");
    room.type = type;
    room.mailSource = std::move(mailSource);
    return room;
}

Entity attachmentTask()
{
    Entity task;
    task.id = QStringLiteral("t1");
    task.type = EntityType::task;
    task.title = QStringLiteral("Ship it");
    return task;
}

// A composer with a room and scripted pickers; nothing reaches the chat cache.
class ComposerAttachmentActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("u-a"));
        input = std::make_unique<MessageInput>(*state, ChatMediaServices{});
        input->resize(900, 120);
        input->setRoom(attachmentRoom(ChatRoomType::group));
        input->setHostChannels(&host);
        actions().hooks().pickEntity = [this](QString roomId, QList<EntityType> kinds,
                                              QList<Entity>) -> QCoro::Task<std::optional<Entity>> {
            pickedFor.append({roomId, kinds});
            const std::optional<Entity> answer = pickAnswer; // co_return of a member would move it away
            co_return answer;
        };
    }

    ComposerAttachmentActions& actions() { return *input->attachmentActions(); }
    AtomTextEdit* field() { return static_cast<AtomTextEdit*>(input->field()); }
    QString taskToken() const
    {
        return EntityMentionParser::buildMentionString(EntityType::task, QStringLiteral("t1"), QStringLiteral("Ship it"));
    }

    RecordingHostChannels host;
    std::unique_ptr<MessageInputState> state;
    std::unique_ptr<MessageInput> input;
    QList<std::pair<QString, QList<EntityType>>> pickedFor;
    std::optional<Entity> pickAnswer = attachmentTask();
};

TEST_F(ComposerAttachmentActionsTest, TaskTokenKeepsOneSpaceOnEachSide)
{
    struct Case
    {
        const char* text;
        int caret; // -1: the field never had a caret
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"see", 3, "see ", " "},      // after a word: a space first
        {"see ", 4, "see ", " "},     // after a space: none added
        {"see it", 3, "see ", "  it"}, // mid-text, the rest kept after the closing space
        {"", 0, "", " "},             // at the start: no leading space
        {"see", -1, "see ", " "},     // never a caret: at the end
        {"a b", -1, "a b ", " "},
    };
    for (const Case& c : cases) {
        input = std::make_unique<MessageInput>(*state, ChatMediaServices{});
        input->setRoom(attachmentRoom(ChatRoomType::group));
        actions().hooks().pickEntity = [this](QString, QList<EntityType>, QList<Entity>) -> QCoro::Task<std::optional<Entity>> {
            const std::optional<Entity> answer = pickAnswer;
            co_return answer;
        };
        field()->setRawText(QString::fromUtf8(c.text));
        if (c.caret >= 0) {
            QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason); // the user put a caret there
            QCoreApplication::sendEvent(field(), &focusIn);
            QTextCursor cursor = field()->textCursor();
            cursor.setPosition(field()->documentPositionOf(c.caret));
            field()->setTextCursor(cursor);
        }
        waitForTask(actions().pickEntityForTile({EntityType::task}));
        const QString expected = QString::fromUtf8(c.before) + taskToken() + QString::fromUtf8(c.after);
        EXPECT_EQ(field()->rawText(), expected) << c.text << " caret " << c.caret;
        // The caret sits right after the closing space; the state holds the same text.
        const qsizetype caretAt = QString::fromUtf8(c.before).size() + taskToken().size() + 1;
        EXPECT_EQ(field()->rawOffsetOf(field()->textCursor().position()), caretAt) << c.text;
        EXPECT_EQ(state->text(), expected) << c.text;
    }
}

TEST_F(ComposerAttachmentActionsTest, DismissedPickerOrNoRoomChangesNothing)
{
    field()->setRawText(QStringLiteral("hello"));
    pickAnswer = std::nullopt;
    waitForTask(actions().pickEntityForTile({EntityType::document}));
    EXPECT_EQ(field()->rawText(), QStringLiteral("hello"));
    ASSERT_EQ(pickedFor.size(), 1);
    EXPECT_EQ(pickedFor.first().first, QStringLiteral("room-1"));
    EXPECT_EQ(pickedFor.first().second, QList<EntityType>{EntityType::document});

    pickAnswer = attachmentTask();
    input->setRoom(std::nullopt);
    waitForTask(actions().pickEntityForTile({EntityType::task}));
    EXPECT_EQ(pickedFor.size(), 1) << "no picker without a room";
    EXPECT_EQ(field()->rawText(), QStringLiteral("hello"));
}

TEST_F(ComposerAttachmentActionsTest, MenuRowsFollowTheRoomAndTheGivenActions)
{
    auto& hooks = actions().hooks();
    actions().setPollOffered(true);
    actions().setEventOffered(true);
    bool recording = false;
    actions().setScreenRecordingOffered(true);
    hooks.screenRecordingOffered = [&recording] { return !recording; };

    const QStringList full{"TOLVIK", "Tolvik Task", "Tolvik Doc", "Event", "Poll", "-", "ATTACH", "File", "Photos",
                           "Camera", "Record screen"};
    EXPECT_EQ(DesktopAttachmentMenu(actions().menuActions()).entries(), full) << "no voice action: no voice row";

    input->setRoom(attachmentRoom(ChatRoomType::embed));
    EXPECT_FALSE(DesktopAttachmentMenu(actions().menuActions()).entries().contains(QStringLiteral("Poll")));
    input->setRoom(std::nullopt);
    EXPECT_TRUE(DesktopAttachmentMenu(actions().menuActions()).entries().contains(QStringLiteral("Poll")));

    recording = true;
    EXPECT_FALSE(DesktopAttachmentMenu(actions().menuActions()).entries().contains(QStringLiteral("Record screen")));
}

TEST_F(ComposerAttachmentActionsTest, AttachKeyIsHiddenInBridgedMailRooms)
{
    input->show();
    struct Case
    {
        std::optional<ChatRoom> room;
        bool offered;
    };
    const Case cases[] = {
        {attachmentRoom(ChatRoomType::group), true},
        {std::nullopt, true},
        {attachmentRoom(ChatRoomType::mail), false},
        {attachmentRoom(ChatRoomType::group, QStringLiteral("gmail")), false},
        {attachmentRoom(ChatRoomType::group, QStringLiteral("outlook")), true},
    };
    for (const Case& c : cases) {
        input->setRoom(c.room);
        EXPECT_EQ(input->attachKey()->isVisible(), c.offered) << (c.room ? int(c.room->type) : -1);
        EXPECT_EQ(actions().showMenu() != nullptr, c.offered);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<DesktopAttachmentMenu*>(w))
                menu->close();
    }
}

TEST_F(ComposerAttachmentActionsTest, ChosenRowRunsAfterTheMenuClosed)
{
    input->show();
    int polls = 0;
    actions().setPollOffered(true);
    QObject::connect(&actions(), &ComposerAttachmentActions::createPollRequested,
                     [&polls](const QString& roomId, const std::optional<QStringList>&) {
                         EXPECT_EQ(roomId, QStringLiteral("room-1"));
                         ++polls;
                     });
    QPointer<DesktopAttachmentMenu> menu = actions().showMenu();
    ASSERT_TRUE(menu);
    auto* poll = static_cast<AppInteraction*>(menu->row(QStringLiteral("Poll")));
    ASSERT_NE(poll, nullptr);
    poll->activate();
    EXPECT_EQ(polls, 0) << "the action waits for the menu to close";
    ASSERT_TRUE(test::tryUntil([&] { return bool((polls) == (1)); }, 5000));
    EXPECT_TRUE(!menu || !menu->isVisible());
}

TEST_F(ComposerAttachmentActionsTest, HostTilesHideThePanelThenRunTheirAction)
{
    host.answer(QStringLiteral("tolvik/composer_keyboard"), QString(), Json());
    int events = 0;
    int polls = 0;
    actions().setEventOffered(true);
    actions().setPollOffered(true);
    QObject::connect(&actions(), &ComposerAttachmentActions::createEventRequested, [&events] { ++events; });
    QObject::connect(&actions(), &ComposerAttachmentActions::createPollRequested,
                     [&polls](const QString&, const std::optional<QStringList>&) { ++polls; });

    actions().handleNativeAttachmentTile(QStringLiteral("sticker"));
    EXPECT_EQ(host.callsTo(QStringLiteral("tolvik/composer_keyboard"), QStringLiteral("hideAttachmentPanel")).size(), 1);
    EXPECT_EQ(events + polls, 0);
    EXPECT_TRUE(pickedFor.isEmpty());

    actions().handleNativeAttachmentTile(QStringLiteral("event"));
    actions().handleNativeAttachmentTile(QStringLiteral("task"));
    // The host's poll tile is not held to the room kind.
    input->setRoom(attachmentRoom(ChatRoomType::embed));
    actions().handleNativeAttachmentTile(QStringLiteral("poll"));
    EXPECT_EQ(host.callsTo(QStringLiteral("tolvik/composer_keyboard"), QStringLiteral("hideAttachmentPanel")).size(), 4);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(polls, 1);
    ASSERT_TRUE(test::tryUntil([&] { return bool((pickedFor.size()) == (1)); }, 5000));
    EXPECT_EQ(pickedFor.first().second, QList<EntityType>{EntityType::task});
}

TEST_F(ComposerAttachmentActionsTest, EmojiReplacesTheSelectionOrGoesToTheEnd)
{
    actions().hooks().pickEmoji = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("🎉"); };
    field()->setRawText(QStringLiteral("hi"));
    waitForTask(actions().showEmojiPicker());
    EXPECT_EQ(field()->rawText(), QStringLiteral("hi🎉")) << "never a caret: at the end";

    EXPECT_EQ(insertEmojiAt(QStringLiteral("hello"), std::make_pair(qsizetype(1), qsizetype(4)), QStringLiteral("👍")),
              (ComposerInsertion{QStringLiteral("h👍o"), 3}));
}

TEST(ComposerAttachmentTiles, EveryTileIdHasItsAction)
{
    const std::pair<const char*, std::optional<ComposerAttachmentAction>> cases[] = {
        {"task", ComposerAttachmentAction::task},
        {"doc", ComposerAttachmentAction::doc},
        {"event", ComposerAttachmentAction::event},
        {"poll", ComposerAttachmentAction::poll},
        {"document", ComposerAttachmentAction::file},
        {"photos", ComposerAttachmentAction::photos},
        {"camera", ComposerAttachmentAction::camera},
        {"voice", ComposerAttachmentAction::voice},
        {"screen_recording", ComposerAttachmentAction::screenRecording},
        {"file", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, action] : cases)
        EXPECT_EQ(composerAttachmentActionForTile(QString::fromUtf8(id)), action) << id;
}

} // namespace
} // namespace tolvik::test
