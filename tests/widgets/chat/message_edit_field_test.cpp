#include "widgets/chat/composer/message_edit_field.h"

#include "core/chat/mention_tokens.h"

#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace tolvik::test {
namespace {

ChatParticipant editParticipant(const char* id, const char* name, std::optional<QString> kind = std::nullopt)
{
    ChatParticipant p;
    p.id = QString::fromUtf8(id);
    p.name = QString::fromUtf8(name);
    p.actorKind = std::move(kind);
    return p;
}

// Stands in for the mentions overlay: shown while a query is typed; Escape
// closes it, Enter picks Ann Lee.
class ScriptedMentionPicker final : public FieldMentionPicker
{
public:
    explicit ScriptedMentionPicker(MessageEditField& field) : _field(field) {}

    void setQuery(const std::optional<QString>& query) override
    {
        queries.append(query);
        _shown = query.has_value();
    }
    bool isShown() const override { return _shown; }
    bool handleKey(QKeyEvent& key) override
    {
        if (key.key() == Qt::Key_Escape) {
            _shown = false;
            return true;
        }
        if (key.key() == Qt::Key_Return) {
            _field.insertActor(editParticipant("u-ann", "Ann Lee"));
            return true;
        }
        return false;
    }
    void hide() override { _shown = false; }
    const QList<MentionRow>* shownRows() const override { return _shown ? &rows : nullptr; }

    QList<std::optional<QString>> queries;
    QList<MentionRow> rows;

private:
    MessageEditField& _field;
    bool _shown = false;
};

void editPress(MessageEditField& edit, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QCoreApplication::sendEvent(edit.field(), &event);
}

TEST(MessageEditFieldTest, SaveNeedsARealChangeAndHandsOverTheTrimmedText)
{
    MessageEditField edit({QStringLiteral("hi"), QStringLiteral("room-1"), {}, std::nullopt, {}});
    QSignalSpy saved(&edit, &MessageEditField::saveRequested);
    EXPECT_EQ(edit.text(), QStringLiteral("hi"));
    EXPECT_FALSE(edit.saveButton()->interactionEnabled());

    const std::pair<const char*, bool> cases[] = {
        {"hi ", false}, {" hi\n", false}, {"", false}, {"   ", false}, {"hi there", true}, {"  hey  ", true},
    };
    for (const auto& [text, offered] : cases) {
        edit.field()->setRawText(QString::fromUtf8(text));
        EXPECT_EQ(edit.canSave(), offered) << text;
        EXPECT_EQ(edit.saveButton()->interactionEnabled(), offered) << text;
    }
    edit.field()->setRawText(QStringLiteral("hi "));
    editPress(edit, Qt::Key_Return);
    EXPECT_EQ(saved.count(), 0) << "Enter saves nothing that is not a change";

    edit.field()->setRawText(QStringLiteral("  hey  "));
    editPress(edit, Qt::Key_Return);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.first().first().toString(), QStringLiteral("hey"));

    // Shift+Enter reaches the field as a line break.
    editPress(edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(edit.text(), QStringLiteral("  hey  \n"));
}

TEST(MessageEditFieldTest, ThePickerTakesEnterAndTheFirstEscape)
{
    MessageEditField edit({QStringLiteral("hi"), QStringLiteral("room-1"), {}, std::nullopt, {}});
    auto* picker = new ScriptedMentionPicker(edit);
    edit.setMentionPicker(std::unique_ptr<FieldMentionPicker>(picker));
    QSignalSpy saved(&edit, &MessageEditField::saveRequested);
    QSignalSpy cancelled(&edit, &MessageEditField::cancelled);

    edit.field()->setRawText(QStringLiteral("hello @an"));
    EXPECT_EQ(edit.mentionQuery(), std::optional<QString>(QStringLiteral("an")));
    ASSERT_TRUE(picker->isShown());

    // Enter picks: the query becomes the mention and a space; nothing is saved.
    editPress(edit, Qt::Key_Return);
    const QString ann = edit.actorToken(editParticipant("u-ann", "Ann Lee"));
    EXPECT_EQ(edit.text(), QStringLiteral("hello ") + ann + QLatin1Char(' '));
    EXPECT_EQ(edit.field()->rawOffsetOf(edit.field()->textCursor().position()), edit.text().size());
    EXPECT_FALSE(picker->isShown());
    EXPECT_EQ(saved.count(), 0);

    // The first Escape closes the picker, the second cancels the edit.
    edit.field()->setRawText(QStringLiteral("hello @b"));
    ASSERT_TRUE(picker->isShown());
    editPress(edit, Qt::Key_Escape);
    EXPECT_FALSE(picker->isShown());
    EXPECT_EQ(cancelled.count(), 0);
    editPress(edit, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);

    // Text without a query hides the picker.
    edit.field()->setRawText(QStringLiteral("hello @b x"));
    EXPECT_EQ(picker->queries.last(), std::nullopt);
}

// Editing a sent message follows the composers' rule: a name with a space keeps the open picker
// while one of its rows still holds the letters (before, the space always closed it).
TEST(MessageEditFieldTest, AnOpenPickerStaysOverASpaceWhileARowStillMatches)
{
    MessageEditField edit({QStringLiteral("hi"), QStringLiteral("room-1"), {}, std::nullopt, {}});
    auto* picker = new ScriptedMentionPicker(edit);
    MentionRow ann;
    ann.label = QStringLiteral("Ann Lee");
    picker->rows = {ann};
    edit.setMentionPicker(std::unique_ptr<FieldMentionPicker>(picker));

    edit.field()->setRawText(QStringLiteral("hello @ann"));
    ASSERT_TRUE(picker->isShown());
    edit.field()->setRawText(QStringLiteral("hello @ann l"));
    EXPECT_EQ(edit.mentionQuery(), std::optional<QString>(QStringLiteral("ann l")));
    EXPECT_TRUE(picker->isShown());
    edit.field()->setRawText(QStringLiteral("hello @ann lx"));
    EXPECT_EQ(edit.mentionQuery(), std::nullopt) << "no row holds the letters";
    EXPECT_FALSE(picker->isShown());
    edit.field()->setRawText(QStringLiteral("hello @ann l"));
    EXPECT_EQ(edit.mentionQuery(), std::nullopt) << "a closed picker does not reopen over a space";
}

TEST(MessageEditFieldTest, ActorTokensNameAgentsAndTheOwnAssistant)
{
    MessageEditField edit({QString(), std::nullopt, {}, QStringLiteral("a-mine"), QStringLiteral("Wendo")});
    EXPECT_EQ(edit.actorToken(editParticipant("u-ann", "Ann Lee")),
              buildMentionToken(QStringLiteral("user"), QStringLiteral("u-ann"), QStringLiteral("Ann Lee")));
    EXPECT_EQ(edit.actorToken(editParticipant("a-bot", "Bot", QStringLiteral("agent"))),
              buildMentionToken(QStringLiteral("agent"), QStringLiteral("a-bot"), QStringLiteral("Bot")));
    EXPECT_EQ(edit.actorToken(editParticipant("a-mine", "assistant-7", QStringLiteral("agent"))),
              buildMentionToken(QStringLiteral("agent"), QStringLiteral("a-mine"), QStringLiteral("Wendo")));
}

} // namespace
} // namespace tolvik::test
