#include "widgets/document_editor/doc_child_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/title_focus.h"
#include "support/pump_until.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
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
    }

    // The same rows take new children in place of the old.
    DocChildRows rows({}, true, DocChildVariant::sidebar, 20);
    rows.setChildren(some, false);
    EXPECT_EQ(rows.rows().size(), 2);
    rows.setChildren({}, false);
    EXPECT_EQ(rows.noteText(), QStringLiteral("No comments or mentions"));
    EXPECT_FALSE(rows.noteSpins());
}

TEST(DocChildRows, ThreadsComeFirstThenMentionsAndATapTellsOnlyWhatOpensIt)
{
    const DocChildren children{{{"t1", "Ship it", "task"}, {"u2", "Ada", "user"}, {"x3", "Board", "whiteboard"}},
                               {{"r1", "Is this right?", false, "th1"}, {"r2", "Done", true, "th2"}}};
    DocChildRows rows(children, false, DocChildVariant::list, 40);
    ASSERT_EQ(rows.rows().size(), 5);
    QStringList labels;
    for (DocChildRow* row : rows.rows())
        labels << row->label();
    EXPECT_EQ(labels, (QStringList{"Is this right?", "Done", "@Ship it", "@Ada", "@Board"}));

    // Only a resolved thread is dimmed, and it carries the success mark.
    const AppTokens& tokens = currentTokens();
    EXPECT_FALSE(rows.rows()[0]->dimmed());
    EXPECT_TRUE(rows.rows()[1]->dimmed());
    EXPECT_EQ(rows.rows()[1]->iconLook().color, tokens.colors.success);
    EXPECT_NE(rows.rows()[0]->iconLook().glyph, rows.rows()[1]->iconLook().glyph);
    EXPECT_EQ(rows.rows()[0]->iconLook().color, tokens.ink(30));
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(rows.rows()[i]->dimmed()) << i;
    // A person, a task and an unknown kind each have their own mark.
    QSet<char32_t> marks{rows.rows()[2]->iconLook().glyph, rows.rows()[3]->iconLook().glyph,
                         rows.rows()[4]->iconLook().glyph};
    EXPECT_EQ(marks.size(), 3);
    EXPECT_EQ(docChildIconLook(false, QStringLiteral("doc")).glyph, docChildIconLook(false, QStringLiteral("document")).glyph);
    EXPECT_EQ(docChildIconLook(false, QStringLiteral("agent")).glyph, rows.rows()[4]->iconLook().glyph);
    EXPECT_EQ(rows.rows()[2]->accessibleName(), QStringLiteral("@Ship it"));

    QSignalSpy chosen(&rows, &DocChildRows::childChosen);
    rows.rows()[1]->activate();
    rows.rows()[3]->activate();
    ASSERT_EQ(chosen.size(), 2);
    DocChild thread;
    thread.threadId = QStringLiteral("th2");
    DocChild mention;
    mention.mentionId = QStringLiteral("u2");
    mention.mentionType = QStringLiteral("user");
    EXPECT_EQ(chosen[0][0].value<DocChild>(), thread);
    EXPECT_EQ(chosen[1][0].value<DocChild>(), mention);
}

TEST(DocChildRows, ARowsLabelIsCutToOneLineAndTheIconFollowsTheLook)
{
    const DocChildren children{{}, {{"r1", QString(200, QLatin1Char('w')), false, "th1"}}};
    for (const DocChildVariant variant : {DocChildVariant::list, DocChildVariant::sidebar}) {
        DocChildRows rows(children, false, variant, 24);
        rows.resize(240, 40);
        rows.show();
        QCoreApplication::processEvents();
        DocChildRow* row = rows.rows().front();
        EXPECT_LE(row->width(), 240);
        EXPECT_EQ(row->iconRect().width(), variant == DocChildVariant::sidebar ? 12 : 14);
        EXPECT_GE(row->iconRect().x(), 24) << "starts at the indent";
        // One line: the row keeps its own height whatever the label's length.
        EXPECT_LE(row->height(), 32);
    }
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
