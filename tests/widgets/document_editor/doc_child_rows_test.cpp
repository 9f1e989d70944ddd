#include "widgets/document_editor/doc_child_rows.h"

#include "core/theme/apple_theme.h"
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
        int rows;
    };
    const QList<Case> cases{
        {"loading with nothing", {}, true, DocChildRows::loadingText(), 0},
        {"nothing", {}, false, DocChildRows::emptyText(), 0},
        {"loading with children already", some, true, QString(), 2},
        {"children", some, false, QString(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocChildRows rows(c.children, c.loading, DocChildVariant::list, 40);
        EXPECT_EQ(rows.noteText(), c.note);
        EXPECT_EQ(rows.rows().size(), c.rows);
    }

    // The same rows take new children in place of the old.
    DocChildRows rows({}, true, DocChildVariant::sidebar, 20);
    rows.setChildren(some, false);
    EXPECT_EQ(rows.rows().size(), 2);
    rows.setChildren({}, false);
    EXPECT_EQ(rows.noteText(), QStringLiteral("No comments or mentions"));
}

TEST(DocChildRows, MentionsComeFirstAndATapTellsWhichChild)
{
    const DocChildren children{{{"t1", "Ship it", "task"}, {"d2", "<b>Spec</b>", "doc"}},
                               {{"r1", "Is this right?", false, "th1"}, {"r2", "Done", true, "th2"}}};
    DocChildRows rows(children, false, DocChildVariant::list, 40);
    ASSERT_EQ(rows.rows().size(), 4);
    QStringList labels;
    for (AppInteraction* row : rows.rows()) {
        auto* label = static_cast<Pressable*>(row)->content();
        labels << static_cast<QLabel*>(label)->text();
        EXPECT_EQ(static_cast<QLabel*>(label)->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(labels, (QStringList{"Ship it", "<b>Spec</b>", "Is this right?", "Done"}));

    QSignalSpy chosen(&rows, &DocChildRows::childChosen);
    rows.rows()[2]->activate();
    rows.rows()[1]->activate();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].value<DocChild>(), (DocChild{DocChild::Kind::thread, "r1", "Is this right?"}));
    EXPECT_EQ(chosen[1][0].value<DocChild>(), (DocChild{DocChild::Kind::entity, "d2", "<b>Spec</b>"}));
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
