#include "support/fakes/fake_clock.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/search/app_sidebar_search_row.h"
#include "widgets/ui/text/text_controller.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A window of the given width holding one field at the top.
struct SearchFieldHost
{
    SearchFieldHost(QWidget* field, int width)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addStretch(1);
        window.resize(width, 300);
        window.show();
        QApplication::processEvents();
    }
    void resize(int width)
    {
        window.resize(width, 300);
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(AppSearchField, ClearControlEmptiesAndTellsTheOwnerOnWideAndNarrowWindows)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    for (const int width : {1000, 600}) {
        SCOPED_TRACE(width);
        auto* field = new AppSearchField(AppSearchFieldVariant::sidebar);
        auto* trailing = new QWidget;
        trailing->setFixedSize(16, 16);
        field->setTrailing(trailing);
        SearchFieldHost host(field, width);
        EXPECT_EQ(field->clearTarget(), nullptr);
        EXPECT_FALSE(field->clearDisc()->isVisible());

        QSignalSpy changed(field, &AppSearchField::changed);
        QTest::keyClicks(field->editor(), QStringLiteral("abc"));
        ASSERT_EQ(changed.count(), 3);
        EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("abc"));
        QWidget* target = field->clearTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(field->clearDisc()->isVisible());
        EXPECT_EQ(target->accessibleName(), QStringLiteral("Clear search"));
        if (width >= 768) {
            EXPECT_EQ(target, field->clearDisc());
            EXPECT_EQ(target->size(), QSize(20, 20));
            // The disc follows the trailing control's left side, 8 apart.
            EXPECT_EQ(target->geometry().right() + 1 + 8, trailing->geometry().left());
        } else {
            // A strip over the whole box's right end, wider than the disc, which stays inert.
            EXPECT_NE(target, field->clearDisc());
            EXPECT_EQ(target->geometry(), QRect(field->width() - 44, 0, 44, field->height()));
            EXPECT_TRUE(field->clearDisc()->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
        EXPECT_EQ(field->text(), QString());
        EXPECT_EQ(field->controller()->text(), QString());
        ASSERT_EQ(changed.count(), 4);
        EXPECT_EQ(changed.last().at(0).toString(), QString());
        EXPECT_FALSE(field->clearDisc()->isVisible());
        EXPECT_EQ(field->clearTarget(), nullptr);
    }
}

TEST(AppSearchField, FollowsTheOwnersValueWithoutTellingItBack)
{
    test::ThemeGuard theme;
    auto* field = new AppSearchField;
    field->setValue(QStringLiteral("abc"));
    SearchFieldHost host(field, 1000);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    QSignalSpy changed(field, &AppSearchField::changed);

    // The owner's state resets: the field follows, without calling the owner back.
    field->setValue(QString());
    EXPECT_EQ(field->text(), QString());
    field->setValue(QStringLiteral("plan"));
    EXPECT_EQ(field->text(), QStringLiteral("plan"));
    EXPECT_EQ(field->editor()->cursorPosition(), 4);
    EXPECT_EQ(changed.count(), 0);
    // The same value again leaves the user's caret alone.
    field->editor()->setCursorPosition(1);
    field->setValue(QStringLiteral("plan"));
    EXPECT_EQ(field->editor()->cursorPosition(), 1);
}

TEST(AppSearchField, OwnersControllerIsFollowedMovedAndNeverReleased)
{
    test::ThemeGuard theme;
    TextController first(QStringLiteral("one"));
    TextController second(QStringLiteral("two"));
    QPointer<AppSearchField> field = new AppSearchField;
    field->setController(&first);
    auto host = std::make_unique<SearchFieldHost>(field, 1000);
    EXPECT_EQ(field->text(), QStringLiteral("one"));
    QTest::keyClicks(field->editor(), QStringLiteral("!"));
    EXPECT_EQ(first.text(), QStringLiteral("one!"));

    field->setController(&second);
    EXPECT_EQ(field->text(), QStringLiteral("two"));
    first.setText(QStringLiteral("ignored"));
    EXPECT_EQ(field->text(), QStringLiteral("two"));
    second.setText(QStringLiteral("owner set"));
    EXPECT_EQ(field->text(), QStringLiteral("owner set"));
    // A value is not applied over the owner's controller.
    field->setValue(QStringLiteral("value"));
    EXPECT_EQ(field->text(), QStringLiteral("owner set"));

    host.reset();
    EXPECT_TRUE(field.isNull());
    // Both controllers outlive the field and still work.
    second.setText(QStringLiteral("after"));
    EXPECT_EQ(second.text(), QStringLiteral("after"));
}

TEST(AppSearchField, TextSizeFollowsTheWindowForTheSidebarLookOnly)
{
    test::ThemeGuard theme;
    auto* sidebar = new AppSearchField(AppSearchFieldVariant::sidebar);
    auto* standard = new AppSearchField(AppSearchFieldVariant::standard);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(sidebar);
    layout->addWidget(standard);
    SearchFieldHost host(column, 1000);
    const auto sizeOf = [](const AppSearchField* f) { return QFontInfo(f->editor()->font()).pixelSize(); };
    EXPECT_LT(sizeOf(sidebar), sizeOf(standard));
    EXPECT_EQ(sidebar->textSize(), 13);
    EXPECT_EQ(standard->textSize(), 14);
    host.resize(700);
    EXPECT_EQ(sidebar->textSize(), 14);
    EXPECT_EQ(standard->textSize(), 14);
    EXPECT_EQ(sizeOf(sidebar), sizeOf(standard));
    host.resize(800);
    EXPECT_EQ(sidebar->textSize(), 13);
}

TEST(AppSearchField, BoxHeightCentresTheContentAndTheSidebarRowHoldsIt)
{
    test::ThemeGuard theme;
    auto* field = new AppSearchField(AppSearchFieldVariant::sidebar);
    field->setBoxHeight(48);
    SearchFieldHost host(field, 1000);
    EXPECT_GE(field->height(), 48);
    const QRect editor = field->editor()->geometry();
    EXPECT_NEAR(editor.center().y(), field->rect().center().y(), 1);

    auto* inner = new AppSearchField(AppSearchFieldVariant::sidebar);
    auto* row = new AppSidebarSearchRow(inner);
    SearchFieldHost rowHost(row, 400);
    EXPECT_EQ(row->height(), 44);
    EXPECT_EQ(inner->geometry().left(), 12);
    EXPECT_EQ(row->width() - inner->geometry().right() - 1, 12);
    EXPECT_NEAR(inner->geometry().center().y(), row->rect().center().y(), 1);
    // A click on the box away from the editor gives the editor the focus.
    QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(3, inner->height() / 2));
    EXPECT_EQ(rowHost.window.focusWidget(), inner->editor());
}

} // namespace
} // namespace tolvik
