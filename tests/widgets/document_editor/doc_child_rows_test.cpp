#include "widgets/document_editor/doc_child_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/title_focus.h"
#include "support/pump_until.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(DocChildRows, NotesStandInForRowsOnlyWhileThereIsNothingToShow)
{
    const DocChildren some{{{"t1", "Ship it", "task"}}, {{"r1", "Is this right?", false, "th1"}}};
    struct Case
    {
        const char* name;
        DocChildren children;
        bool loading;
        QString note;
        bool spins;
        int rows;
    };
    const QList<Case> cases{
        {"loading with nothing", {}, true, QStringLiteral("Loading…"), true, 0},
        {"nothing", {}, false, QStringLiteral("No comments or mentions"), false, 0},
        {"loading with children already", some, true, QString(), false, 2},
        {"children", some, false, QString(), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocChildRows rows(c.children, c.loading, DocChildVariant::list, 40);
        EXPECT_EQ(rows.noteText(), c.note);
        EXPECT_EQ(rows.noteSpins(), c.spins);
        EXPECT_EQ(rows.rows().size(), c.rows);
        // The note takes one row's height; rows one line each.
        EXPECT_EQ(rows.sizeHint().height(), std::max(1, c.rows) * 32);
    }

    // The same rows take new children in place of the old.
    DocChildRows rows({}, true, DocChildVariant::sidebar, 20);
    rows.setChildren(some, false);
    EXPECT_EQ(rows.rows().size(), 2);
    EXPECT_TRUE(rows.findChildren<QLabel*>().isEmpty()) << "the note left with the rows' arrival";
    EXPECT_EQ(rows.focusPolicy(), Qt::TabFocus);
    rows.setChildren({}, false);
    EXPECT_EQ(rows.noteText(), QStringLiteral("No comments or mentions"));
    EXPECT_FALSE(rows.noteSpins());
    EXPECT_EQ(rows.focusPolicy(), Qt::NoFocus) << "a note is no stop for Tab";
}

TEST(DocChildRows, ThreadsComeFirstThenMentionsAndATapTellsOnlyWhatOpensIt)
{
    const DocChildren children{{{"t1", "Ship it", "task"}, {"u2", "Ada", "user"}, {"x3", "Board", "whiteboard"}},
                               {{"r1", "Is this right?", false, "th1"}, {"r2", "Done", true, "th2"}}};
    DocChildRows rows(children, false, DocChildVariant::list, 40);
    rows.resize(320, rows.sizeHint().height());
    ASSERT_EQ(rows.rows().size(), 5);
    QStringList labels;
    for (const DocChildRowLook& row : rows.rows())
        labels << row.label;
    EXPECT_EQ(labels, (QStringList{"Is this right?", "Done", "@Ship it", "@Ada", "@Board"}));

    // Only a resolved thread is dimmed, and it carries the success mark.
    const AppTokens& tokens = currentTokens();
    EXPECT_FALSE(rows.rows()[0].dimmed);
    EXPECT_TRUE(rows.rows()[1].dimmed);
    EXPECT_EQ(rows.rows()[1].iconLook().color, tokens.colors.success);
    EXPECT_NE(rows.rows()[0].iconLook().glyph, rows.rows()[1].iconLook().glyph);
    EXPECT_EQ(rows.rows()[0].iconLook().color, tokens.ink(30));
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(rows.rows()[i].dimmed) << i;
    // A person, a task and an unknown kind each have their own mark.
    QSet<char32_t> marks{rows.rows()[2].iconLook().glyph, rows.rows()[3].iconLook().glyph,
                         rows.rows()[4].iconLook().glyph};
    EXPECT_EQ(marks.size(), 3);
    EXPECT_EQ(docChildIconLook(false, QStringLiteral("doc")).glyph, docChildIconLook(false, QStringLiteral("document")).glyph);
    EXPECT_EQ(docChildIconLook(false, QStringLiteral("agent")).glyph, rows.rows()[4].iconLook().glyph);

    // A click on a row tells what that row opens: a thread only its id, a mention its id and kind.
    QSignalSpy chosen(&rows, &DocChildRows::childChosen);
    QTest::mouseClick(&rows, Qt::LeftButton, {}, rows.rowRect(1).center());
    QTest::mouseClick(&rows, Qt::LeftButton, {}, rows.rowRect(3).center());
    ASSERT_EQ(chosen.size(), 2);
    DocChild thread;
    thread.threadId = QStringLiteral("th2");
    DocChild mention;
    mention.mentionId = QStringLiteral("u2");
    mention.mentionType = QStringLiteral("user");
    EXPECT_EQ(chosen[0][0].value<DocChild>(), thread);
    EXPECT_EQ(chosen[1][0].value<DocChild>(), mention);

    // A press dragged onto another row, or below the last, opens nothing.
    QTest::mousePress(&rows, Qt::LeftButton, {}, rows.rowRect(0).center());
    EXPECT_EQ(rows.pressedRow(), 0);
    QTest::mouseRelease(&rows, Qt::LeftButton, {}, rows.rowRect(2).center());
    EXPECT_EQ(rows.pressedRow(), -1);
    EXPECT_EQ(rows.rowAt(QPoint(10, rows.rowRect(4).bottom() + 1)), -1);
    EXPECT_EQ(chosen.size(), 2);
}

TEST(DocChildRows, ARowsLabelIsCutToOneLineAndTheIconFollowsTheLook)
{
    const DocChildren children{{}, {{"r1", QString(200, QLatin1Char('w')), false, "th1"}}};
    for (const DocChildVariant variant : {DocChildVariant::list, DocChildVariant::sidebar}) {
        SCOPED_TRACE(variant == DocChildVariant::list ? "list" : "sidebar");
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* rows = new DocChildRows(children, false, variant, 24, &host);
        column->addWidget(rows);
        column->addStretch(1);
        host.resize(240, 200);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_LE(rows->width(), 240);
        EXPECT_EQ(rows->iconRect(0).width(), variant == DocChildVariant::sidebar ? 12 : 14);
        EXPECT_GE(rows->iconRect(0).x(), 24) << "starts at the indent";
        EXPECT_LE(rows->labelRect(0).right(), 240);
        EXPECT_GT(rows->labelRect(0).left(), rows->iconRect(0).right());
        // One line: the row keeps its own height whatever the label's length.
        EXPECT_EQ(rows->height(), variant == DocChildVariant::sidebar ? 28 : 32);

        // A cell used again deeper moves the icon and label along.
        const QRect icon = rows->iconRect(0);
        rows->setIndent(44);
        EXPECT_EQ(rows->iconRect(0).x(), icon.x() + 20);
    }
}

// The painter fades a dimmed row, icon and label alike, and tints only the row under the pointer.
TEST(DocChildRows, PaintsAResolvedThreadAtSixtyPercentAndHighlightsTheHoveredRow)
{
    const DocChildren children{{}, {{"r1", "Same words", false, "th1"}, {"r2", "Same words", true, "th2"}}};
    DocChildRows rows(children, false, DocChildVariant::list, 0);
    rows.resize(300, rows.sizeHint().height());
    auto render = [&rows] {
        QImage image(rows.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        rows.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    auto strongestAlpha = [](const QImage& image, const QRect& box) {
        int best = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                best = std::max(best, qAlpha(image.pixel(x, y)));
        return best;
    };
    const QImage plain = render();
    const int open = strongestAlpha(plain, rows.labelRect(0).toAlignedRect());
    const int resolved = strongestAlpha(plain, rows.labelRect(1).toAlignedRect());
    ASSERT_GT(open, 0) << "the label is drawn";
    EXPECT_NEAR(double(resolved) / open, 0.6, 0.05);
    EXPECT_GT(strongestAlpha(plain, rows.iconRect(0)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(2, rows.rowRect(0).center().y())), 0) << "no tint at rest";

    // Hovering the first row tints it and only it.
    QMouseEvent move(QEvent::MouseMove, QPointF(rows.rowRect(0).center()), QPointF(rows.mapToGlobal(rows.rowRect(0).center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&rows, &move);
    EXPECT_EQ(rows.hoveredRow(), 0);
    const QImage hovered = render();
    EXPECT_GT(qAlpha(hovered.pixel(2, rows.rowRect(0).center().y())), 0);
    EXPECT_EQ(qAlpha(hovered.pixel(2, rows.rowRect(1).center().y())), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rows, &leave);
    EXPECT_EQ(rows.hoveredRow(), -1);
}

TEST(DocChildRows, TabWalksTheRowsOneByOneAndEnterOpensTheFocusedOne)
{
    const DocChildren children{{{"u1", "Ada", "user"}}, {{"r1", "First", false, "th1"}, {"r2", "Second", false, "th2"}}};
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* rows = new DocChildRows(children, false, DocChildVariant::sidebar, 12, &window);
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    column->addWidget(before);
    column->addWidget(rows);
    column->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(rows->hasFocus());
    EXPECT_EQ(rows->focusedRow(), 0);
    QTest::keyClick(rows, Qt::Key_Tab);
    EXPECT_EQ(rows->focusedRow(), 1);
    QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_EQ(rows->focusedRow(), 2);
    QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_EQ(rows->focusedRow(), 2) << "the last row stays";
    QTest::keyClick(rows, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "past the last row Tab leaves the rows";

    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_TRUE(rows->hasFocus());
    EXPECT_EQ(rows->focusedRow(), 2) << "coming back from below lands on the last row";
    QTest::keyClick(rows, Qt::Key_Up);
    EXPECT_EQ(rows->focusedRow(), 1);

    QSignalSpy chosen(rows, &DocChildRows::childChosen);
    QTest::keyClick(rows, Qt::Key_Return);
    QTest::keyClick(rows, Qt::Key_Up);
    QTest::keyClick(rows, Qt::Key_Space);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].value<DocChild>().threadId, QStringLiteral("th2"));
    EXPECT_EQ(chosen[1][0].value<DocChild>().threadId, QStringLiteral("th1"));

    // Fewer children keep the focus on a row that still exists.
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    ASSERT_EQ(rows->focusedRow(), 2);
    rows->setChildren({{}, {{"r1", "Only", false, "th1"}, {"r2", "Other", false, "th2"}}}, false);
    EXPECT_EQ(rows->focusedRow(), 1);
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[2][0].value<DocChild>().threadId, QStringLiteral("th2"));
}

TEST(DocChildRows, ScreenReadersMeetEveryRowAsAPressableButtonNamedByItsLabel)
{
    const DocChildren children{{{"u1", "Ada", "user"}}, {{"r1", "Is this right?", true, "th1"}}};
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* rows = new DocChildRows(children, false, DocChildVariant::list, 40, &window);
    column->addWidget(rows);
    window.show();
    QCoreApplication::processEvents();

    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 2);
    QSignalSpy chosen(rows, &DocChildRows::childChosen);
    const QStringList names{QStringLiteral("Is this right?"), QStringLiteral("@Ada")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = group->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::Button);
        EXPECT_EQ(row->text(QAccessible::Name), names[i]);
        EXPECT_EQ(row->parent(), group);
        EXPECT_EQ(group->indexOfChild(row), i);
        const QRect global = row->rect();
        EXPECT_EQ(global.topLeft(), rows->mapToGlobal(rows->rowRect(i).topLeft()));
        EXPECT_EQ(group->childAt(global.center().x(), global.center().y()), row);
        QAccessibleActionInterface* actions = row->actionInterface();
        ASSERT_NE(actions, nullptr);
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].value<DocChild>().threadId, QStringLiteral("th1"));
    EXPECT_EQ(chosen[1][0].value<DocChild>().mentionId, QStringLiteral("u1"));

    // Rows that went away are no longer heard; the note is.
    const QAccessible::Id first = QAccessible::uniqueId(group->child(0));
    rows->setChildren({}, false);
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr);
    EXPECT_EQ(group->childCount(), 1) << "the note";
}

TEST(EntityTitleField, TakesTheFocusOnceForTheItemJustCreated)
{
    PendingTitleFocus focus;
    focus.put(QStringLiteral("new"));
    QWidget window;
    window.resize(400, 200);
    auto* other = new EntityTitleField(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("Untitled"), true,
                                       &focus, &window);
    auto* fresh = new EntityTitleField(QStringLiteral("new"), QString(), QStringLiteral("Untitled"), true, &focus,
                                       &window);
    fresh->move(0, 80);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(test::pumpUntil([fresh] { return fresh->input()->editor()->hasFocus(); }));
    EXPECT_FALSE(other->input()->editor()->hasFocus());
    EXPECT_FALSE(focus.pending()) << "claimed";

    // Typing tells; a value set from outside does not.
    QSignalSpy edits(fresh, &EntityTitleField::textEdited);
    QTest::keyClicks(fresh->input()->editor(), "Hi");
    fresh->setText(QStringLiteral("From the server"));
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits.last()[0].toString(), QStringLiteral("Hi"));
    EXPECT_EQ(fresh->text(), QStringLiteral("From the server"));

    // The title's font, also after the field restyles itself.
    const QFont title = fresh->input()->editor()->font();
    EXPECT_GT(title.pixelSize() > 0 ? title.pixelSize() : title.pointSizeF(), 16);
    fresh->setEnabledForEditing(false);
    fresh->setEnabledForEditing(true);
    EXPECT_EQ(fresh->input()->editor()->font(), title);

    // Read only while not enabled.
    other->setEnabledForEditing(false);
    QTest::keyClicks(other->input()->editor(), "x");
    EXPECT_EQ(other->text(), QStringLiteral("Old"));
}

TEST(EntityTitleField, KeepsItsTitleSizeUnderTheThemesSheetForTextFields)
{
    // The app sets the theme's sheet, which gives every text field 14 px.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(AppleTheme::createTheme(Brightness::Light).styleSheet);
    {
        QWidget window;
        auto* field = new EntityTitleField(QStringLiteral("t"), QStringLiteral("Ship it"), QStringLiteral("Untitled"), true,
                                           nullptr, &window);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(QFontInfo(field->input()->editor()->font()).pixelSize(), 20);
        field->setEnabledForEditing(false);
        EXPECT_EQ(QFontInfo(field->input()->editor()->font()).pixelSize(), 20) << "and after a restyle";
    }
    qApp->setStyleSheet(before);
}

} // namespace
} // namespace tolvik
