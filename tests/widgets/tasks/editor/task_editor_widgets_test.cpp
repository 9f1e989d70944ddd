#include "widgets/tasks/editor/task_description_field.h"
#include "widgets/tasks/editor/task_editor_focus_dropper.h"
#include "widgets/tasks/editor/task_editor_header.h"

#include "core/theme/apple_typography.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

TaskHeaderFacts facts(double width)
{
    TaskHeaderFacts f;
    f.windowWidth = width;
    f.canEdit = f.canTrash = true;
    f.offersEnrich = f.offersCreateQuest = true;
    return f;
}

QStringList menuKeys(TaskEditorHeader& header)
{
    QStringList keys;
    if (!header.menu())
        return keys;
    header.menu()->open();
    for (QWidget* row : header.menu()->rows())
        if (!row->objectName().isEmpty())
            keys << row->objectName();
    header.menu()->close();
    return keys;
}

TEST(TaskEditorHeaderWidget, ANarrowPageHasItsActionsOnlyInTheMenu)
{
    QWidget window;
    window.resize(600, 400);
    new OverlayHost(&window);
    TaskEditorHeaderInputs inputs;
    inputs.plan = taskHeaderPlan(facts(600));
    auto* header = new TaskEditorHeader(std::move(inputs), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(header->findChild<AppButton*>(QStringLiteral("task-enrich")), nullptr);
    const QString sep = QStringLiteral("menuSeparator");
    EXPECT_EQ(menuKeys(*header), (QStringList{QStringLiteral("task-create-quest"), QStringLiteral("task-enrich"), sep,
                                              QStringLiteral("task-menu-history"), sep,
                                              QStringLiteral("task-menu-delete")}));
    EXPECT_EQ(header->shownTitle(), QStringLiteral("Untitled task"));
}

TEST(TaskEditorHeaderWidget, ATrashedTaskOnDesktopOffersRestoreInTheBarOnly)
{
    QWidget window;
    window.resize(1024, 400);
    TaskHeaderFacts f = facts(1024);
    f.deleted = true;
    f.offersBlocker = true;
    new OverlayHost(&window);
    TaskEditorHeaderInputs inputs;
    inputs.plan = taskHeaderPlan(f);
    auto* header = new TaskEditorHeader(std::move(inputs), &window);
    window.show();
    EXPECT_NE(header->findChild<QWidget*>(QStringLiteral("task-history")), nullptr);
    EXPECT_NE(header->findChild<QWidget*>(QStringLiteral("task-restore")), nullptr);
    EXPECT_EQ(menuKeys(*header), QStringList{QStringLiteral("task-add-blocker")});
}

TEST(TaskEditorHeaderWidget, APreviewShowsTheVersionsTitleMutedWithoutEditingControls)
{
    QWidget window;
    window.resize(1024, 400);
    TaskHeaderFacts f = facts(1024);
    f.previewing = true;
    TaskEditorHeaderInputs inputs;
    inputs.plan = taskHeaderPlan(f);
    inputs.previewTitle = QStringLiteral("Old title");
    inputs.title = QStringLiteral("New title");
    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("share-chip"));
    inputs.shareChip = chip;
    auto* header = new TaskEditorHeader(std::move(inputs), &window);
    window.show();
    EXPECT_EQ(header->shownTitle(), QStringLiteral("Old title"));
    EXPECT_TRUE(header->bar()->config().titleMuted);
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("task-save-indicator")), nullptr);
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("share-chip")), nullptr);
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("task-enrich")), nullptr);
}

TEST(TaskDescriptionFieldWidget, OverflowCountsNonBlankLinesThenWrappedPreviewLines)
{
    const QFont font = AppleTypography::role(AppleTypography::regular(), 14).toFont();
    struct Case
    {
        const char* body;
        int width;
        bool overflows;
    };
    const Case cases[] = {
        {"a\nb\nc", 2000, true},
        {"a\n\n\nb", 400, false},
        {"short", 400, false},
        {"a long paragraph that keeps going and going well past what two lines of a narrow column hold", 80, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskDescriptionField::bodyOverflows(QString::fromUtf8(c.body), c.width, font), c.overflows) << c.body;
}

TEST(TaskDescriptionFieldWidget, AFoldedBodyPreviewsAndShowLessHandsTheTextOverBeforeFolding)
{
    QWidget window;
    window.resize(500, 600);
    auto* column = new QVBoxLayout(&window);
    auto* field = new TaskDescriptionField(QStringLiteral("t1"), QStringLiteral("one\ntwo\nthree"), true, QString());
    column->addWidget(field);
    window.show();
    test::drainEvents();
    ASSERT_TRUE(field->overflows());
    EXPECT_TRUE(field->editor()->isHidden());
    EXPECT_FALSE(field->preview()->isHidden());
    EXPECT_EQ(field->editor()->objectName(), QStringLiteral("task-description-field-t1"));

    field->expand();
    EXPECT_FALSE(field->editor()->isHidden());
    QStringList told;
    QObject::connect(field, &TaskDescriptionField::changed, field, [&told](const QString& text) { told << text; });
    field->editor()->setPlainText(QStringLiteral("one\ntwo\nthree\nfour"));
    told.clear();
    field->collapse();
    EXPECT_EQ(told, QStringList{QStringLiteral("one\ntwo\nthree\nfour")});
    EXPECT_FALSE(field->expanded());
}

TEST(TaskDescriptionFieldWidget, ABlankIntroShowsNothingAndReadMoreOpensItForGood)
{
    TaskDescriptionField blank(QStringLiteral("t1"), QString(), true, QStringLiteral("  \n "));
    EXPECT_EQ(blank.introView(), nullptr);

    QWidget window;
    window.resize(500, 600);
    auto* column = new QVBoxLayout(&window);
    auto* field = new TaskDescriptionField(QStringLiteral("t1"), QString(), true, QStringLiteral("See **this**"));
    column->addWidget(field);
    window.show();
    ASSERT_NE(field->introView(), nullptr);
    auto* more = field->introView()->findChild<AppButton*>();
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isHidden());
    field->expandIntro();
    EXPECT_TRUE(more->isHidden()) << "no way to fold the introduction again";
}

TEST(TaskEditorFocusDropperWidget, APressOutsideTheFocusedFieldEndsEditingAndOneInsideKeepsIt)
{
    QWidget page;
    page.resize(400, 300);
    auto* column = new QVBoxLayout(&page);
    auto* title = new QLineEdit(&page);
    auto* button = new QPushButton(&page);
    column->addWidget(title);
    column->addWidget(button);
    column->addStretch(1);
    new TaskEditorFocusDropper(&page);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();

    title->setFocus();
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(title->hasFocus());
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(200, 280));
    EXPECT_FALSE(title->hasFocus());

    button->setFocus();
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(200, 280));
    EXPECT_TRUE(button->hasFocus()) << "a control that is not a text field keeps the focus";
}

} // namespace
} // namespace tolvik
