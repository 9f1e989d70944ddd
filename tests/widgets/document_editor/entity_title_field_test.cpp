#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/web_editor_controller.h"
#include "models/tasks/records/title_focus.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_editor_page.h"
#include "widgets/chat/transcript/chat_markdown_body.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QImage>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

class IdleEditorHandler final : public EditorBridgeHandler
{
public:
    void onNotification(const QString&, const Json&) override {}
    QCoro::Task<Json> onRequest(QString, Json) override { co_return Json(); }
};

QPlainTextEdit* titleLine(EntityTitleField* field)
{
    return dynamic_cast<QPlainTextEdit*>(field->input()->editor());
}

// A shown window holding the field with the keyboard focus in it.
void focusTitle(QWidget& window, EntityTitleField* field)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->input()->editor()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::pumpUntil([field] { return field->input()->editor()->hasFocus(); }));
}

TEST(EntityTitleField, EnterMovesIntoTheEditorWithoutALineBreak)
{
    test::FakeClock clock;
    IdleEditorHandler handler;
    test::ScriptedEditorPage page;
    EditorBridge bridge(handler, page.transport(), clock);
    page.connect(bridge);
    WebEditorController controller;
    controller.attach(&bridge);
    controller.markReady();

    QWidget window;
    auto* field = new EntityTitleField(QStringLiteral("doc-1"), QStringLiteral("Plan"), QStringLiteral("Untitled"),
                                       true, nullptr, &window);
    QObject::connect(field, &EntityTitleField::leaveRequested, &controller, &WebEditorController::focus);
    focusTitle(window, field);
    QSignalSpy edits(field, &EntityTitleField::textEdited);

    QTest::keyClick(field->input()->editor(), Qt::Key_Return);
    QTest::keyClick(field->input()->editor(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(page.receivedOfType(QStringLiteral("focus")).size(), 2);
    // With a modifier it is neither a leave nor a line break.
    QTest::keyClick(field->input()->editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(page.receivedOfType(QStringLiteral("focus")).size(), 2);
    EXPECT_EQ(field->text(), QStringLiteral("Plan"));
    EXPECT_TRUE(edits.isEmpty());
}

TEST(EntityTitleField, KeepsTheUsersTypingUntilTheyLeaveTheField)
{
    QWidget window;
    auto* field = new EntityTitleField(QStringLiteral("doc-1"), QStringLiteral("Plan"), QStringLiteral("Untitled"),
                                       true, nullptr, &window);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 80);
    focusTitle(window, field);
    QTest::keyClicks(field->input()->editor(), " B");

    field->showTitle(QStringLiteral("doc-1"), QStringLiteral("Plan from the server"));
    EXPECT_EQ(field->text(), QStringLiteral("Plan B"));
    elsewhere->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::pumpUntil([elsewhere] { return elsewhere->hasFocus(); }));
    EXPECT_EQ(field->text(), QStringLiteral("Plan from the server"));

    // Not focused: applied at once; another item's title always replaces.
    field->showTitle(QStringLiteral("doc-1"), QStringLiteral("Renamed"));
    EXPECT_EQ(field->text(), QStringLiteral("Renamed"));
    field->input()->editor()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::pumpUntil([field] { return field->input()->editor()->hasFocus(); }));
    field->showTitle(QStringLiteral("doc-2"), QStringLiteral("Other page"));
    EXPECT_EQ(field->text(), QStringLiteral("Other page"));
    EXPECT_EQ(field->entityId(), QStringLiteral("doc-2"));
}

TEST(EntityTitleField, ALongTitleWrapsOverMoreLinesAndAPastedBreakBecomesASpace)
{
    QWidget window;
    window.resize(220, 400);
    auto* field = new EntityTitleField(QStringLiteral("doc-1"), QStringLiteral("Plan"), QStringLiteral("Untitled"),
                                       true, nullptr, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addStretch(1);
    focusTitle(window, field);
    test::drainEvents();
    EXPECT_EQ(field->input()->shownLines(), 1);
    const int oneLine = field->input()->height();

    field->setText(QStringLiteral("A quarterly plan for the launch of the new onboarding flow and its checklist"));
    ASSERT_TRUE(test::pumpUntil([field] { return field->input()->shownLines() > 1; }));
    EXPECT_TRUE(test::pumpUntil([field, oneLine] { return field->input()->height() > oneLine; }))
        << "the field grew with its text";
    EXPECT_EQ(field->heightForWidth(field->width()), field->height()) << "its height follows its width";
    EXPECT_EQ(titleLine(field)->verticalScrollBar()->maximum(), 0) << "no line hides behind a scroll bar";

    // A pasted title of several lines stays one title, the caret after what was pasted.
    QSignalSpy edits(field, &EntityTitleField::textEdited);
    field->setText(QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("Ship\nit"));
    QTest::keyClick(field->input()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Ship it"));
    ASSERT_FALSE(edits.isEmpty());
    EXPECT_EQ(edits.last()[0].toString(), QStringLiteral("Ship it"));
    EXPECT_EQ(titleLine(field)->textCursor().position(), 7);

    field->setText(QString());
    ASSERT_TRUE(test::pumpUntil([field] { return field->input()->shownLines() == 1; }));
}

TEST(EntityTitleField, ShowsItsHintOnlyWhileEditable)
{
    EntityTitleField field(QStringLiteral("doc-1"), QString(), QStringLiteral("Untitled"), false, nullptr);
    EXPECT_TRUE(titleLine(&field)->placeholderText().isEmpty());
    EXPECT_TRUE(field.text().isEmpty());
    field.setEnabledForEditing(true);
    EXPECT_EQ(titleLine(&field)->placeholderText(), QStringLiteral("Untitled"));
    field.setEnabledForEditing(false);
    EXPECT_TRUE(titleLine(&field)->placeholderText().isEmpty());
}

TEST(EditorMarkdownPlaceholder, RendersMarkdownAsTextAndTellsTappedLinks)
{
    QWidget window;
    window.resize(480, 300);
    auto* placeholder = new EditorMarkdownPlaceholder(
        QStringLiteral("# Title\n\nSee <b>bold</b> and [the plan](/documents?id=abc)."), false, QMargins(12, 12, 12, 12),
        true, &window);
    placeholder->resize(480, 300);
    window.show();
    QCoreApplication::processEvents();

    const QString text = placeholder->body()->plainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Title")));
    EXPECT_FALSE(text.contains(QStringLiteral("# Title")));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>bold</b>"))) << text.toStdString();

    ChatMarkdownBody* body = placeholder->body();
    QPoint link(-1, -1);
    for (int y = 0; y < body->height() && link.x() < 0; y += 2)
        for (int x = 0; x < body->width(); x += 2)
            if (!body->keyAt({x, y}).isEmpty()) {
                link = {x, y};
                break;
            }
    ASSERT_GE(link.x(), 0) << "the link is laid out";
    QSignalSpy tapped(placeholder, &EditorMarkdownPlaceholder::linkTapped);
    QTest::mouseClick(body, Qt::LeftButton, {}, link);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0][0].toString(), QStringLiteral("/documents?id=abc"));
}

TEST(EditorMarkdownPlaceholder, DraggedTextCopiesAsPlainTextAndCtrlASelectsItAll)
{
    QWidget window;
    window.resize(480, 300);
    auto* placeholder = new EditorMarkdownPlaceholder(QStringLiteral("Ship the **desktop** editor this quarter."), false,
                                                      QMargins(12, 12, 12, 12), true, &window);
    placeholder->resize(480, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ChatMarkdownBody* body = placeholder->body();
    const int y = QFontMetrics(body->font()).height() / 2 + 2;
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(1, y));
    QTest::mouseMove(body, QPoint(body->width() / 2, y));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(body->width() / 2, y));
    const QString dragged = body->selectedText();
    ASSERT_FALSE(dragged.isEmpty()) << "dragging over the text selects it";
    EXPECT_TRUE(QStringLiteral("Ship the desktop editor this quarter.").startsWith(dragged)) << dragged.toStdString();

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dragged);
    QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ship the desktop editor this quarter."))
        << "the Markdown marks are not copied";
}

TEST(EditorMarkdownPlaceholder, PaintsTheGroundOnlyWhenOpaque)
{
    EditorMarkdownPlaceholder opaque(QString(), false, QMargins(20, 16, 20, 16), true);
    opaque.resize(200, 100);
    EXPECT_EQ(opaque.body()->plainText().trimmed(), QString());
    QImage shot(opaque.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    opaque.render(&shot);
    EXPECT_EQ(shot.pixelColor(2, 2).alpha(), 255);

    EditorMarkdownPlaceholder clear(QString(), true, QMargins(20, 16, 20, 16), false);
    clear.resize(200, 100);
    QImage through(clear.size(), QImage::Format_ARGB32);
    through.fill(Qt::transparent);
    clear.render(&through, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(through.pixelColor(2, 2).alpha(), 0);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(MarkdownRenderParts, CutsBeforeHeadingsOrPlainParagraphsAfterABlankLineOutsideFences)
{
    const QString filler(40, QLatin1Char('x'));
    const struct
    {
        const char* name;
        QString markdown;
        QStringList parts;
    } cases[] = {
        {"short text stays whole", QStringLiteral("# A\n\nshort"), {QStringLiteral("# A\n\nshort")}},
        {"cut before the next heading once long enough",
         filler + QStringLiteral("\n\n# B\nb\n"),
         {filler + QStringLiteral("\n\n"), QStringLiteral("# B\nb\n")}},
        {"no blank line before the heading: no cut", filler + QStringLiteral("\n# B\nb"),
         {filler + QStringLiteral("\n# B\nb")}},
        {"a heading inside a fence is code", filler + QStringLiteral("\n\n```\n\n# not a heading\n```\n"),
         {filler + QStringLiteral("\n\n```\n\n# not a heading\n```\n")}},
        {"a fence of the other kind does not close it",
         filler + QStringLiteral("\n\n~~~\n```\n\n# code\n~~~\n\n# B"),
         {filler + QStringLiteral("\n\n~~~\n```\n\n# code\n~~~\n\n"), QStringLiteral("# B")}},
        {"four spaces in is code, not a heading", filler + QStringLiteral("\n\n    # code"),
         {filler + QStringLiteral("\n\n    # code")}},
        // Paragraphs without headings: cut before a plain paragraph once twice as long.
        {"paragraphs cut at twice the length", filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\nnext\n\nlast"),
         {filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\n"), QStringLiteral("next\n\nlast")}},
        {"a list item, a quote, indented text and a fence stay with what is above",
         filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\n- item\n\n> quote\n\n  more\n\n1. one\n\n```\n\ncode\n```\n"),
         {filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\n- item\n\n> quote\n\n  more\n\n1. one\n\n```\n\ncode\n```\n")}},
        {"a link definition keeps paragraphs together",
         filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\nsee [it]\n\n[it]: https://example.com\n"),
         {filler + QStringLiteral("\n\n") + filler + QStringLiteral("\n\nsee [it]\n\n[it]: https://example.com\n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList parts = markdownRenderParts(c.markdown, 32);
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(parts.join(QString()), c.markdown);
    }
}

TEST(EditorMarkdownPlaceholder, ALongBodyPaintsItsFirstPartAtOnceAndTheRestOnePartATurn)
{
    QString markdown;
    for (int section = 1; markdown.size() < 4 * EditorMarkdownPlaceholder::kPartChars; ++section)
        markdown += QStringLiteral("## Section %1\n\n").arg(section) + QString(300, QLatin1Char('w'))
                    + QStringLiteral("\n\n");
    markdown += QStringLiteral("## The last section\n\nThe end.\n");
    QWidget window;
    window.resize(480, 300);
    auto* placeholder = new EditorMarkdownPlaceholder(markdown, true, QMargins(12, 12, 12, 12), true, &window);
    placeholder->resize(480, 300);
    window.show();
    ASSERT_GE(placeholder->partCount(), 4);
    EXPECT_EQ(placeholder->shownParts(), 1) << "only the first part is laid out before the first paint";
    EXPECT_TRUE(placeholder->body()->plainText().contains(QStringLiteral("Section 1")));
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder->shownParts() == placeholder->partCount(); }));
    QString all;
    for (ChatMarkdownBody* body : placeholder->bodies())
        all += body->plainText();
    EXPECT_TRUE(all.contains(QStringLiteral("The last section")));
    EXPECT_TRUE(all.contains(QStringLiteral("Section 2")));

    // New text starts over from its own first part.
    placeholder->setMarkdown(QStringLiteral("# Fresh\n\nOnly this."));
    EXPECT_EQ(placeholder->partCount(), 1);
    EXPECT_EQ(placeholder->bodies().size(), 1u);
    EXPECT_TRUE(placeholder->body()->plainText().contains(QStringLiteral("Only this.")));

    // Hidden under the web editor, a long text lays out its first part only, and the rest once shown.
    placeholder->hide();
    placeholder->setMarkdown(markdown);
    test::drainEvents(10);
    EXPECT_EQ(placeholder->shownParts(), 1);
    placeholder->show();
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder->shownParts() == placeholder->partCount(); }));
}

// Each part joining the column must not lay the parts before it out again: a 200 KB text once
// took seconds of the main thread, which the web editor's own loading shares.
TEST(EditorMarkdownPlaceholder, APartJoiningTheColumnLeavesTheLaidOutPartsAlone)
{
    QString markdown;
    for (int section = 1; markdown.size() < 12 * EditorMarkdownPlaceholder::kPartChars; ++section)
        markdown += QStringLiteral("## Section %1\n\n").arg(section) + QString(300, QLatin1Char('w'))
                    + QStringLiteral("\n\n");
    QWidget window;
    window.resize(480, 300);
    auto* placeholder = new EditorMarkdownPlaceholder(markdown, true, QMargins(12, 12, 12, 12), true, &window);
    placeholder->resize(480, 300);
    window.show();
    ASSERT_GE(placeholder->partCount(), 10);
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder->shownParts() >= 3; }));
    ChatMarkdownBody* first = placeholder->bodies().front();
    const int width = first->width();
    struct Resizes final : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Resize;
            return false;
        }
    } resizes;
    first->installEventFilter(&resizes);
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder->shownParts() == placeholder->partCount(); }));
    test::drainEvents(10);
    EXPECT_EQ(resizes.count, 0) << "the first part was laid out again as others joined";
    EXPECT_EQ(first->width(), width);
    // Every part still stands at its full height, one under the other.
    const std::vector<ChatMarkdownBody*>& bodies = placeholder->bodies();
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i]->height(), bodies[i]->heightForWidth(bodies[i]->width()));
        if (i > 0)
            EXPECT_GE(bodies[i]->mapTo(placeholder, QPoint(0, 0)).y(),
                      bodies[i - 1]->mapTo(placeholder, QPoint(0, bodies[i - 1]->height())).y());
    }
    // The last part is reached by scrolling to the end.
    auto* scroll = placeholder->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect lastInView(bodies.back()->mapTo(scroll->viewport(), QPoint(0, 0)), bodies.back()->size());
    EXPECT_TRUE(lastInView.intersects(scroll->viewport()->rect()));
}

// A theme switch restyles the whole app through one walk over the widgets Qt has styled, and the
// palette change it hands out arrives in the middle of that walk: parts freed there were still
// on its list, and the walk went on into them.
TEST(EditorMarkdownPlaceholder, AnAppRestyleLeavesItsPartsAliveUntilItReturnsAndRestylesThemAfter)
{
    QString markdown;
    for (int section = 1; markdown.size() < 3 * EditorMarkdownPlaceholder::kPartChars; ++section)
        markdown += QStringLiteral("## Section %1\n\n").arg(section) + QString(300, QLatin1Char('w'))
                    + QStringLiteral("\n\n");
    const QString before = qApp->styleSheet();
    const auto restore = qScopeGuard([&] { qApp->setStyleSheet(before); });
    qApp->setStyleSheet(QStringLiteral("QWidget { color: #202020; }"));
    QWidget window;
    window.resize(480, 300);
    auto* placeholder = new EditorMarkdownPlaceholder(markdown, true, QMargins(12, 12, 12, 12), true, &window);
    placeholder->resize(480, 300);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder->shownParts() == placeholder->partCount(); }));
    ASSERT_GE(placeholder->partCount(), 2);
    std::vector<QPointer<QWidget>> parts;
    for (ChatMarkdownBody* body : placeholder->bodies())
        parts.emplace_back(body->parentWidget());

    qApp->setStyleSheet(QStringLiteral("QWidget { color: #e0e0e0; }"));
    for (const QPointer<QWidget>& part : parts)
        EXPECT_FALSE(part.isNull()) << "a part was freed under the app's restyle";

    ASSERT_TRUE(test::pumpUntil([&] {
        return std::all_of(parts.begin(), parts.end(), [](const QPointer<QWidget>& part) { return part.isNull(); });
    })) << "the parts were never made again in the new style";
    ASSERT_TRUE(test::pumpUntil([&] { return placeholder->shownParts() == placeholder->partCount(); }));
    QString all;
    for (ChatMarkdownBody* body : placeholder->bodies())
        all += body->plainText();
    EXPECT_TRUE(all.contains(QStringLiteral("Section 1")));
    EXPECT_TRUE(all.contains(QStringLiteral("Section %1").arg(placeholder->partCount())));
}

} // namespace
} // namespace tolvik
