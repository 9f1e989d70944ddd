#include "screens/chat/composer/composer_mentions.h"
#include "support/test_participants.h"
#include "widgets/chat/composer/message_edit_field.h"

#include "providers/chat/composer/message_input_state.h"
#include "providers/search/mention_search.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/fixtures/search_stand_in.h"
#include "utils/json/json.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QTest>

#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <stdexcept>

namespace tolvik::test {
namespace {

Entity composerMentionsTask(const QString& id, const QString& title)
{
    Entity entity;
    entity.id = id;
    entity.title = title;
    return entity;
}

class ComposerMentionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        room.id = QStringLiteral("r1");
        room.type = ChatRoomType::group;
        participants = {testParticipant(QStringLiteral("u-me"), QStringLiteral("Me")),
                        testParticipant(QStringLiteral("u-ann"), QStringLiteral("Ann Lee")),
                        testParticipant(QStringLiteral("a-bot"), QStringLiteral("Anbot"), true)};
        state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("u-me"));
        input = std::make_unique<MessageInput>(*state, ChatMediaServices{});
        input->resize(900, 120);
        input->show();

        ComposerMentionContext context;
        context.room = [this] { return std::optional(room); };
        context.participants = [this] { return participants; };
        context.userId = [] { return std::optional(QStringLiteral("u-me")); };
        context.makeSearch = [this] { return std::make_unique<MentionSearch>(nullptr, nullptr, backend.tokens()); };
        context.workspaceId = [] { return std::optional(QStringLiteral("w1")); };
        context.cachedName = [this](const QString& id) { return cachedNames.value(id); };
        context.loadEntities = [this]() -> QCoro::Task<QList<Entity>> {
            ++loads;
            if (failLoads)
                throw std::runtime_error("tasks unavailable");
            // A copy: co_return of a member would move it away.
            QList<Entity> answer = entities;
            if (holdLoads) {
                // Answers when the test lets it go.
                co_await loadGate.wait();
            }
            co_return answer;
        };
        mentions = input->enableMentions(std::move(context));
        QApplication::processEvents();
    }

    void TearDown() override
    {
        input.reset();
        state.reset();
    }

    void type(const QString& text) { QTest::keyClicks(input->field(), text); }
    void clearField()
    {
        static_cast<AtomTextEdit*>(input->field())->setRawText(QString());
        QApplication::processEvents();
    }
    QString text() const { return static_cast<AtomTextEdit*>(input->field())->rawText(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QCoreApplication::sendEvent(input->field(), &event);
    }
    QStringList pickerLabels() const
    {
        QStringList out;
        if (mentions->picker())
            for (const MentionRow& row : mentions->picker()->rows())
                if (row.selectable)
                    out.append(row.label);
        return out;
    }

    FakeClock clock;
    SearchStandIn backend;
    ChatRoom room;
    QList<ChatParticipant> participants;
    QList<Entity> entities;
    QHash<QString, std::optional<QString>> cachedNames;
    int loads = 0;
    bool failLoads = false;
    bool holdLoads = false;
    test::ReleaseGate loadGate;
    std::unique_ptr<MessageInputState> state;
    std::unique_ptr<MessageInput> input;
    ComposerMentions* mentions = nullptr;
};

TEST_F(ComposerMentionsTest, AtSignAtTheCaretOpensThePickerAndAPersonIsWrittenAsTheirName)
{
    for (const char* typed : {"@@ann", "@[", "mail@an"}) {
        type(QString::fromLatin1(typed));
        EXPECT_EQ(mentions->picker(), nullptr) << typed;
        clearField();
    }

    backend.answerSearch(Json{{"items",
                               {{{"entity_id", "u-ann"},
                                 {"title", "Ann Lee"},
                                 {"type", "human"},
                                 {"actor", {{"id", "u-ann"}, {"kind", "human"}}}}}}});
    type(QStringLiteral("hello @an"));
    ASSERT_NE(mentions->picker(), nullptr);
    EXPECT_EQ(mentions->mentionQuery(), QStringLiteral("an"));
    clock.advanceMs(MentionSearch::kDebounceMs);
    ASSERT_TRUE(pumpUntil([&] { return mentions->search()->state().results.has_value(); }));
    const auto sent = backend.searchRequests();
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body["q"], "an");
    EXPECT_EQ(body["surface"], "mention");
    EXPECT_EQ(body["limit"], 16);
    EXPECT_EQ(body["room_id"], "r1");
    // The room's agent the search did not answer stays offered after the hits.
    EXPECT_EQ(pickerLabels(), (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Anbot")}));

    // Shift+Enter is the field's new line, not a choice.
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("hello @an\n"));
    press(Qt::Key_Backspace);
    ASSERT_NE(mentions->picker(), nullptr);

    press(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("hello @Ann Lee "));
    EXPECT_EQ(input->field()->textCursor().position(), int(text().size()));
    QApplication::processEvents();
    EXPECT_EQ(mentions->picker(), nullptr);
    EXPECT_TRUE(state->hasContent());

    // The same person again: still one picked entry.
    type(QStringLiteral("@an"));
    ASSERT_NE(mentions->picker(), nullptr);
    press(Qt::Key_Tab);
    EXPECT_EQ(text(), QStringLiteral("hello @Ann Lee @Ann Lee "));
    ASSERT_EQ(state->mentions().seatMentions().size(), 1);
    EXPECT_EQ(state->mentions().seatMentions().first().id, QStringLiteral("u-ann"));
}

TEST_F(ComposerMentionsTest, BroadcastsAndTasksAreWrittenAsTokens)
{
    type(QStringLiteral("hi @ev"));
    ASSERT_EQ(pickerLabels().value(0), QStringLiteral("everyone"));
    press(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("hi @[everyone:everyone:everyone] "));

    clearField();
    entities = {composerMentionsTask(QStringLiteral("t1"), QStringLiteral("Ship it"))};
    type(QStringLiteral("@"));
    ASSERT_TRUE(pumpUntil([&] { return pickerLabels().contains(QStringLiteral("Ship it")); }));
    // The caret stands after "@"; choose the task with the arrows.
    while (mentions->picker()->rows().value(mentions->picker()->rows().size() - 1).highlighted == false)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("@[task:t1:Ship it] "));
    EXPECT_TRUE(backend.searchRequests().isEmpty()); // an empty query asks nobody
}

TEST_F(ComposerMentionsTest, EscapeClosesAndASpaceAfterTheQueryCloses)
{
    type(QStringLiteral("@an"));
    ASSERT_NE(mentions->picker(), nullptr);
    press(Qt::Key_Escape);
    EXPECT_EQ(mentions->picker(), nullptr);
    EXPECT_EQ(text(), QStringLiteral("@an"));
    clearField();
    // A space after a name no row goes on past closes it.
    type(QStringLiteral("@anbot"));
    ASSERT_NE(mentions->picker(), nullptr);
    type(QStringLiteral(" "));
    EXPECT_EQ(mentions->picker(), nullptr);
}

TEST_F(ComposerMentionsTest, ANameWithASpaceKeepsThePickerWhileARowStillMatches)
{
    backend.answerSearch(Json{{"items",
                               {{{"entity_id", "u-ann"},
                                 {"title", "Ann Lee"},
                                 {"type", "human"},
                                 {"actor", {{"id", "u-ann"}, {"kind", "human"}}}}}}});
    type(QStringLiteral("ask @ann"));
    ASSERT_NE(mentions->picker(), nullptr);
    type(QStringLiteral(" l"));
    ASSERT_NE(mentions->picker(), nullptr);
    EXPECT_EQ(mentions->mentionQuery(), QStringLiteral("ann l"));
    EXPECT_EQ(pickerLabels(), QStringList{QStringLiteral("Ann Lee")});
    // The search is asked for the whole name typed so far.
    clock.advanceMs(MentionSearch::kDebounceMs);
    ASSERT_TRUE(pumpUntil([&] { return !backend.searchRequests().isEmpty(); }));
    EXPECT_EQ(Json::parse(backend.searchRequests().last().body.toStdString())["q"], "ann l");
    // Return takes the row, not the raw letters.
    press(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("ask @Ann Lee "));
    QApplication::processEvents();
    EXPECT_EQ(mentions->picker(), nullptr);
    ASSERT_EQ(state->mentions().seatMentions().size(), 1);

    // Letters no row has after the space close it, and it stays closed.
    clearField();
    type(QStringLiteral("@ann"));
    ASSERT_NE(mentions->picker(), nullptr);
    type(QStringLiteral(" x"));
    EXPECT_EQ(mentions->picker(), nullptr);
    type(QStringLiteral("e"));
    EXPECT_EQ(mentions->picker(), nullptr);
}

TEST_F(ComposerMentionsTest, RoomKindsDecideWhoIsOfferedAndWhetherTheServerIsAsked)
{
    // A direct room: agents only, no broadcasts.
    room.type = ChatRoomType::direct;
    type(QStringLiteral("@"));
    EXPECT_EQ(pickerLabels(), QStringList{QStringLiteral("Anbot")});
    press(Qt::Key_Escape);
    clearField();

    // A mail room: the local rows only, no people search; names as the user cache has them.
    room.type = ChatRoomType::mail;
    cachedNames.insert(QStringLiteral("u-ann"), QStringLiteral("Ann Lindqvist"));
    type(QStringLiteral("@an"));
    clock.advanceMs(MentionSearch::kDebounceMs * 2);
    pumpUntil([] { return false; }, 30);
    EXPECT_TRUE(backend.searchRequests().isEmpty());
    EXPECT_EQ(pickerLabels(), (QStringList{QStringLiteral("Ann Lindqvist"), QStringLiteral("Anbot")}));
    EXPECT_FALSE(mentions->allowsBroadcast());
    EXPECT_FALSE(mentions->allowsNonMembers());

    // A group room: broadcasts, and people outside it for an internal member.
    room.type = ChatRoomType::group;
    EXPECT_TRUE(mentions->allowsBroadcast());
    EXPECT_TRUE(mentions->allowsNonMembers());
    EXPECT_EQ(mentions->seatedActorIds(),
              (QSet<QString>{QStringLiteral("u-me"), QStringLiteral("u-ann"), QStringLiteral("a-bot")}));
    room.parentRoomId = QStringLiteral("r0"); // a thread
    EXPECT_FALSE(mentions->allowsNonMembers());
}

TEST_F(ComposerMentionsTest, FastTypingFiltersTheEntitiesOnceForTheLastQuery)
{
    entities = {composerMentionsTask(QStringLiteral("t1"), QStringLiteral("Alpha launch")),
                composerMentionsTask(QStringLiteral("t2"), QStringLiteral("Beta"))};
    type(QStringLiteral("@"));
    ASSERT_TRUE(pumpUntil([&] { return mentions->allEntities().size() == 2; }));
    for (const char* key : {"a", "l", "p"}) {
        type(QString::fromLatin1(key));
        clock.advanceMs(100);
    }
    EXPECT_EQ(mentions->entityFilterRuns(), 0);
    clock.advanceMs(50);
    EXPECT_EQ(mentions->entityFilterRuns(), 1);
    ASSERT_EQ(mentions->shownEntities().size(), 1);
    EXPECT_EQ(mentions->shownEntities().first().id, QStringLiteral("t1"));

    // A failed load keeps the list there is.
    failLoads = true;
    const int before = loads;
    type(QStringLiteral("h"));
    EXPECT_GT(loads, before);
    EXPECT_EQ(mentions->allEntities().size(), 2);
}

TEST_F(ComposerMentionsTest, ARoomOpenedAgainSoonOffersItsTasksWithoutAskingAndNeverAnotherRoomsTasks)
{
    const QList<Entity> firstRooms = {composerMentionsTask(QStringLiteral("t1"), QStringLiteral("Alpha"))};
    const QList<Entity> secondRooms = {composerMentionsTask(QStringLiteral("t2"), QStringLiteral("Beta")),
                                       composerMentionsTask(QStringLiteral("t3"), QStringLiteral("Gamma"))};
    entities = firstRooms;
    mentions->openRoomChanged(QStringLiteral("r1"));
    ASSERT_TRUE(pumpUntil([&] { return mentions->allEntities().size() == 1; }));
    entities = secondRooms;
    mentions->openRoomChanged(QStringLiteral("r2"));
    ASSERT_TRUE(pumpUntil([&] { return mentions->allEntities().size() == 2; }));
    const int afterBoth = loads;

    // Back within the minute: r1's own list at once, and nothing asked.
    mentions->openRoomChanged(QStringLiteral("r1"));
    ASSERT_EQ(mentions->allEntities().size(), 1);
    EXPECT_EQ(mentions->allEntities().first().id, QStringLiteral("t1"));
    EXPECT_EQ(loads, afterBoth);

    // Past it, r2 is asked again; while the answer is out r1's tasks are not offered there.
    clock.advanceMs(ComposerMentions::kEntityFreshMs + 1);
    holdLoads = true;
    mentions->openRoomChanged(QStringLiteral("r2"));
    EXPECT_EQ(mentions->allEntities().size(), 2) << "the last read of r2 is shown while it is read again";
    // Asked once the composer has painted in the room, not inside the switch.
    EXPECT_EQ(loads, afterBoth);
    input->field()->repaint();
    EXPECT_TRUE(pumpUntil([&] { return loads == afterBoth + 1; }, 150)) << "the paint did not let the read go";
    // r2's answer lands after the composer moved on to a room never read: dropped.
    entities = {};
    mentions->openRoomChanged(QStringLiteral("r3"));
    EXPECT_TRUE(mentions->allEntities().isEmpty()) << "another room's tasks were offered";
    holdLoads = false;
    loadGate.release();
    QTest::qWait(20);
    EXPECT_TRUE(mentions->allEntities().isEmpty()) << "a late answer for r2 was shown in r3";
}

// A switch between rooms whose composers look alike repaints the window but not the field:
// the room's read goes once that frame is out, not only when the cap runs out.
TEST_F(ComposerMentionsTest, TheReadGoesAfterTheRoomsFrameEvenWhenTheFieldDoesNotRepaint)
{
    mentions->openRoomChanged(QStringLiteral("r1"));
    ASSERT_TRUE(pumpUntil([&] { return loads == 1; }, 1000));
    QApplication::processEvents();
    QWidget* field = input->field();
    const QRect corner(0, 0, 2, 2);
    ASSERT_FALSE(corner.intersects(QRect(field->mapTo(input.get(), QPoint()), field->size())));
    mentions->openRoomChanged(QStringLiteral("r2"));
    EXPECT_EQ(loads, 1) << "not inside the switch";
    input->repaint(corner);
    EXPECT_TRUE(pumpUntil([&] { return loads == 2; }, 150)) << "the window's frame did not let the read go";
}

TEST_F(ComposerMentionsTest, AnotherFieldDrivesThePickerThroughItsOwnQueryAndKeys)
{
    // The way an editor of a sent message hosts it: it tells the query and passes its keys.
    QWidget window;
    window.resize(700, 500);
    auto* field = new AtomTextEdit(&window);
    field->setGeometry(10, 400, 600, 60);
    window.show();
    QList<ChatParticipant> picked;
    ComposerMentions::Host host;
    host.field = field;
    host.followsText = false;
    host.onPickedPerson = [&picked](const ChatParticipant& p) { picked.append(p); };
    ComposerMentionContext context;
    context.room = [this] { return std::optional(room); };
    context.participants = [this] { return participants; };
    context.userId = [] { return std::optional(QStringLiteral("u-me")); };
    context.makeSearch = [this] { return std::make_unique<MentionSearch>(nullptr, nullptr, backend.tokens()); };
    auto* editing = new ComposerMentions(std::move(host), std::move(context));

    field->setRawText(QStringLiteral("see @an"));
    EXPECT_EQ(editing->picker(), nullptr); // the host did not say so
    editing->setQuery(QStringLiteral("an"));
    ASSERT_NE(editing->picker(), nullptr);
    EXPECT_TRUE(editing->picker()->isVisible());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(editing->handleKey(down));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(editing->handleKey(enter));
    EXPECT_EQ(field->rawText(), QStringLiteral("see @Anbot "));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().id, QStringLiteral("a-bot"));
    EXPECT_EQ(editing->picker(), nullptr);
    // Closed: keys are the field's again.
    EXPECT_FALSE(editing->handleKey(enter));
}

TEST_F(ComposerMentionsTest, TheEditorOfASentMessageOpensThePickerAndItsEscapeClosesOnlyThePicker)
{
    QWidget window;
    window.resize(700, 500);
    MessageEditField::Inputs inputs;
    inputs.initialText = QStringLiteral("see");
    auto* editor = new MessageEditField(inputs, &window);
    editor->setGeometry(10, 380, 600, 100);
    window.show();
    ComposerMentionContext context;
    context.room = [this] { return std::optional(room); };
    context.participants = [this] { return participants; };
    context.userId = [] { return std::optional(QStringLiteral("u-me")); };
    context.makeSearch = [this] { return std::make_unique<MentionSearch>(nullptr, nullptr, backend.tokens()); };
    editor->setMentionPicker(makeEditFieldMentions(*editor, std::move(context)));
    int cancels = 0;
    int saves = 0;
    QObject::connect(editor, &MessageEditField::cancelled, [&cancels] { ++cancels; });
    QObject::connect(editor, &MessageEditField::saveRequested, [&saves](const QString&) { ++saves; });

    auto sendKey = [editor](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QCoreApplication::sendEvent(editor->field(), &event);
    };
    editor->field()->setFocus();
    editor->field()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->field(), QStringLiteral(" @an"));
    auto* overlay = window.findChild<MentionsOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());

    // The first Escape is the picker's; the edit stays open.
    sendKey(Qt::Key_Escape);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(test::pumpUntil([&window] {
        auto* open = window.findChild<MentionsOverlay*>();
        return open == nullptr || !open->isVisible();
    }));

    // Open again and pick with Enter: the name goes in and nothing is saved.
    QTest::keyClicks(editor->field(), QStringLiteral("n"));
    sendKey(Qt::Key_Down);
    sendKey(Qt::Key_Return);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(editor->field()->rawText().contains(QStringLiteral("@Anbot ")) ||
                editor->field()->rawText().contains(QStringLiteral("@Ann Lee ")))
        << editor->field()->rawText().toStdString();
    sendKey(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

} // namespace
} // namespace tolvik::test
