#include "widgets/ui/text/atom_text_edit.h"

#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/ui/text/inline_atom_painter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace tolvik {
namespace {

const QString kAtomEditGroup = QStringLiteral("@[group:g1:Design]");
const QString kAtomEditLink = QStringLiteral("[Docs](https://d.io)");

int atomEditObjects(const AtomTextEdit& field)
{
    return int(field.document()->toPlainText().count(QChar::ObjectReplacementCharacter));
}

} // namespace

TEST(LinkSpecialTextSpanBuilder, BuildsPlainPiecesAroundMentionChipsAndUnderlinedLinks)
{
    const LinkSpecialTextSpanBuilder builder(QTextCharFormat(), QColor(10, 20, 30));
    const QTextCharFormat plain;
    const QList<AtomSpanPiece> none = builder.build(QStringLiteral("just words"), plain);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].text, QStringLiteral("just words"));

    const QString text = QStringLiteral("hi ") + kAtomEditGroup + QStringLiteral(" ") + kAtomEditLink;
    const QList<AtomSpanPiece> pieces = builder.build(text, plain);
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces[0].text, QStringLiteral("hi "));
    EXPECT_EQ(pieces[2].text, QStringLiteral(" "));

    const QTextCharFormat& mention = pieces[1].format;
    EXPECT_EQ(pieces[1].text, QString(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(mention.objectType(), LinkSpecialTextSpanBuilder::kObjectType);
    EXPECT_EQ(mention.property(LinkSpecialTextSpanBuilder::SourceText).toString(), kAtomEditGroup);
    EXPECT_EQ(mention.property(LinkSpecialTextSpanBuilder::SourceStart).toLongLong(), 3);
    EXPECT_EQ(mention.property(LinkSpecialTextSpanBuilder::Label).toString(), QStringLiteral("@Design"));
    EXPECT_EQ(mention.fontPointSize(), 14); // one below the default 15
    EXPECT_EQ(mention.fontWeight(), QFont::DemiBold);
    EXPECT_EQ(mention.foreground().color(), QColor(10, 20, 30));
    EXPECT_NEAR(mention.property(LinkSpecialTextSpanBuilder::ChipColor).value<QColor>().alphaF(), 0.12, 0.01);

    const QTextCharFormat& link = pieces[3].format;
    EXPECT_EQ(link.property(LinkSpecialTextSpanBuilder::SourceText).toString(), kAtomEditLink);
    EXPECT_EQ(link.property(LinkSpecialTextSpanBuilder::Label).toString(), QStringLiteral("Docs"));
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_TRUE(link.boolProperty(LinkSpecialTextSpanBuilder::IsLink));

    QTextCharFormat large;
    large.setFontPointSize(20);
    EXPECT_EQ(builder.build(kAtomEditGroup, large)[0].format.fontPointSize(), 19);
    // An empty label shows the address.
    EXPECT_EQ(builder.build(QStringLiteral("[](https://d.io)"), plain)[0].format.property(LinkSpecialTextSpanBuilder::Label),
              QStringLiteral("https://d.io"));
}

TEST(LinkSpecialTextSpanBuilder, ComposerAtomsNarrowOnlyOnNarrowWindows)
{
    const std::pair<int, qreal> cases[] = {{1200, LinkSpecialTextSpanBuilder::kNoLimit}, {768, LinkSpecialTextSpanBuilder::kNoLimit},
                                           {767, 260}, {400, 220}, {200, 140}};
    for (const auto& [width, limit] : cases)
        EXPECT_DOUBLE_EQ(LinkSpecialTextSpanBuilder::composerMaxAtomWidth(width), limit) << width;
}

TEST(InlineAtomPainter, CutsLongMentionLabelsAtTheLimitButNeverLinks)
{
    QTextDocument document;
    const LinkSpecialTextSpanBuilder builder(QTextCharFormat(), Qt::blue);
    const QString longLabel = QStringLiteral("@[user:u1:") + QString(80, QLatin1Char('W')) + QStringLiteral("]");
    const QTextCharFormat mention = builder.build(longLabel, QTextCharFormat())[0].format;
    const QTextCharFormat link =
        builder.build(QStringLiteral("[") + QString(80, QLatin1Char('W')) + QStringLiteral("](u)"), QTextCharFormat())[0].format;

    InlineAtomPainter painter;
    const qreal natural = painter.intrinsicSize(&document, 0, mention).width();
    EXPECT_GT(natural, 250);
    painter.setLimits(240, true);
    EXPECT_EQ(painter.intrinsicSize(&document, 0, mention).width(), 240 + 10);
    EXPECT_GT(painter.intrinsicSize(&document, 0, link).width(), 250);
}

TEST(AtomTextEdit, ShowsAtomsButGivesAndEditsTheRealText)
{
    AtomTextEdit field;
    QSignalSpy changes(&field, &AtomTextEdit::rawTextChanged);
    const QString text = QStringLiteral("hi ") + kAtomEditGroup + QStringLiteral(" and ") + kAtomEditLink;
    field.setRawText(text);
    EXPECT_EQ(field.rawText(), text);
    EXPECT_EQ(field.document()->toPlainText(), QStringLiteral("hi \uFFFC and \uFFFC"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(field.rawOffsetOf(4), 3 + kAtomEditGroup.size());
    EXPECT_EQ(field.documentPositionOf(3 + kAtomEditGroup.size() + 5), 9);
    EXPECT_EQ(field.documentPositionOf(5), 4); // inside the token: after its atom
    EXPECT_EQ(AtomTextEdit::rawTextOf(*field.document(), 3, 9), kAtomEditGroup + QStringLiteral(" and "));

    // A backspace at the end of an atom removes the whole token.
    QTextCursor caret = field.textCursor();
    caret.setPosition(4);
    field.setTextCursor(caret);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.rawText(), QStringLiteral("hi  and ") + kAtomEditLink);
    EXPECT_EQ(changes.last().at(0).toString(), field.rawText());

    // Typing the closing bracket makes a token an atom; what follows is plain text.
    field.setRawText(QString());
    QTest::keyClicks(&field, QStringLiteral("@[user:u1:Ann"));
    EXPECT_EQ(atomEditObjects(field), 0);
    QTest::keyClick(&field, ']');
    EXPECT_EQ(field.rawText(), QStringLiteral("@[user:u1:Ann]"));
    EXPECT_EQ(atomEditObjects(field), 1);
    // Undo takes the atom back (it is not drawn again at once); redo restores it.
    field.undo();
    EXPECT_EQ(atomEditObjects(field), 0);
    EXPECT_TRUE(QStringLiteral("@[user:u1:Ann]").startsWith(field.rawText()));
    field.redo();
    EXPECT_EQ(atomEditObjects(field), 1);
    EXPECT_EQ(field.rawText(), QStringLiteral("@[user:u1:Ann]"));

    field.setRawText(QString());
    QTest::keyClicks(&field, QStringLiteral("@[user:u1:Ann] ok"));
    EXPECT_EQ(field.rawText(), QStringLiteral("@[user:u1:Ann] ok"));
    EXPECT_EQ(field.document()->toPlainText(), QStringLiteral("\uFFFC ok"));
}

TEST(AtomTextEdit, CopiesTheRealTextAndPastesThroughTheLinkRule)
{
    AtomTextEdit field;
    field.setRawText(kAtomEditGroup + QStringLiteral(" read docs"));
    field.selectAll();
    field.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), kAtomEditGroup + QStringLiteral(" read docs"));

    // An address pasted over "docs" links it, and the link shows as an atom.
    QTextCursor selection = field.textCursor();
    selection.setPosition(7);
    selection.setPosition(11, QTextCursor::KeepAnchor);
    field.setTextCursor(selection);
    QApplication::clipboard()->setText(QStringLiteral("https://d.io"));
    field.paste();
    EXPECT_EQ(field.rawText(), kAtomEditGroup + QStringLiteral(" read [docs](https://d.io)"));
    EXPECT_EQ(atomEditObjects(field), 2);
    EXPECT_EQ(field.textCursor().position(), 8);

    // Anything else is inserted as plain text, tokens in it drawn as atoms.
    field.setRawText(QString());
    QApplication::clipboard()->setText(QStringLiteral("<b>x</b> @[here:here:here]"));
    field.paste();
    EXPECT_EQ(field.rawText(), QStringLiteral("<b>x</b> @[here:here:here]"));
    EXPECT_EQ(atomEditObjects(field), 1);
}

TEST(AtomTextEdit, TheComposerHandsTheRealTextToItsState)
{
    MessageInputState state(MessageInputState::Callbacks{}, MessageInputState::Deps{});
    state.start(std::nullopt, QStringLiteral("u-a"));
    MessageInput input(state, ChatMediaServices{});
    input.resize(900, 120);
    auto* field = qobject_cast<AtomTextEdit*>(input.field());
    ASSERT_NE(field, nullptr);

    field->setRawText(kAtomEditGroup + QStringLiteral(" hi"));
    EXPECT_EQ(state.text(), kAtomEditGroup + QStringLiteral(" hi"));
    EXPECT_EQ(atomEditObjects(*field), 1);

    field->moveCursor(QTextCursor::Start);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(state.text(), QStringLiteral(" hi"));
}

// Tab and Shift+Tab move on from the composer as from any field: nothing typed, the text as
// it was (nine tabs used to wrap the line), the placeholder back once it is empty.
TEST(AtomTextEdit, TabAndShiftTabLeaveTheComposerAndTypeNothing)
{
    MessageInputState state(MessageInputState::Callbacks{}, MessageInputState::Deps{});
    state.start(std::nullopt, QStringLiteral("u-a"));
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* input = new MessageInput(state, ChatMediaServices{}, &window);
    auto* after = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(input);
    column->addWidget(after);
    window.resize(900, 240);
    window.show();
    auto* field = qobject_cast<AtomTextEdit*>(input->field());
    ASSERT_NE(field, nullptr);
    field->setRawText(QStringLiteral("hi"));
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        for (int i = 0; i < 9; ++i) {
            field->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(window.focusWidget(), field);
            QTest::keyClick(field, key, modifiers);
            EXPECT_NE(window.focusWidget(), field) << "press " << i << " of key " << key;
        }
        EXPECT_EQ(field->rawText(), QStringLiteral("hi"));
        EXPECT_EQ(state.text(), QStringLiteral("hi"));
    }
    field->setRawText(QString());
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(field->document()->isEmpty()) << "the placeholder shows again";
}

// A paste past the limit never reaches the layout: the field keeps what it had and hands the
// whole text on, and a paste within the limit (counting what it replaces) goes in.
TEST(AtomTextEdit, TheComposerHandsOnAPastePastItsLimit)
{
    MessageInputState state(MessageInputState::Callbacks{}, MessageInputState::Deps{});
    state.start(std::nullopt, QStringLiteral("u-a"));
    // No file is made of it here: the attaching is the state's.
    state.setFilesOffered(false);
    MessageInput input(state, ChatMediaServices{});
    input.resize(900, 120);
    auto* field = qobject_cast<AtomTextEdit*>(input.field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maxPasteLength(), kComposerMaxPasteChars);
    QSignalSpy handedOn(&input, &MessageComposer::longTextPasted);

    field->setRawText(QStringLiteral("before "));
    field->moveCursor(QTextCursor::End);
    const QString huge(5 * 1024 * 1024, QLatin1Char('x'));
    // Just past the limit with what the field holds, and megabytes.
    for (const QString& pasted : {QString(kComposerMaxPasteChars - 6, QLatin1Char('x')), huge}) {
        QApplication::clipboard()->setText(pasted);
        field->paste();
        ASSERT_FALSE(handedOn.isEmpty());
        EXPECT_EQ(handedOn.last().at(0).toString().size(), pasted.size());
        EXPECT_EQ(handedOn.last().at(1).value<qsizetype>(), kComposerMaxPasteChars);
        EXPECT_EQ(field->rawText(), QStringLiteral("before "));
        EXPECT_EQ(state.text(), QStringLiteral("before "));
    }
    EXPECT_EQ(handedOn.size(), 2);

    // Exactly to the limit, over a selection it replaces, goes in.
    field->selectAll();
    QApplication::clipboard()->setText(QString(kComposerMaxPasteChars, QLatin1Char('y')));
    field->paste();
    EXPECT_EQ(handedOn.size(), 2);
    EXPECT_EQ(state.text().size(), kComposerMaxPasteChars);
}

} // namespace tolvik
