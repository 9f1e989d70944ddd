#include "control_test_support.h"
#include "core/theme/app_tokens.h"
#include "widgets/ui/controls/app_chip.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

struct ToggleHost
{
    explicit ToggleHost(VisibilityToggle* toggle)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        toggle->setParent(&window);
        window.resize(400, 200);
        window.show();
        toggle->adjustSize();
        toggle->show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(VisibilityToggle, MenuFilesOrKeepsTheDraft)
{
    test::ThemeGuard theme;
    std::vector<bool> changes;
    VisibilityToggleTexts texts;
    texts.fileDescription = QStringLiteral("Everyone in the workspace sees it");
    texts.draftDescription = QStringLiteral("Only you see it");
    auto* toggle = new VisibilityToggle(true, texts);
    QObject::connect(toggle, &VisibilityToggle::draftChosen, [&](bool keep) { changes.push_back(keep); });
    ToggleHost host(toggle);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Audience"));
    EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    QMenu* menu = toggle->menu();
    ASSERT_NE(menu, nullptr);
    auto* file = menu->findChild<Pressable*>(QStringLiteral("visibility-option-file"));
    auto* draft = menu->findChild<Pressable*>(QStringLiteral("visibility-option-draft"));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(file->sizeHint().height(), 42);
    // Only the current choice (keeping the draft) carries the check.
    EXPECT_NE(draft->findChild<QWidget*>(QStringLiteral("visibility-option-check")), nullptr);
    EXPECT_EQ(file->findChild<QWidget*>(QStringLiteral("visibility-option-check")), nullptr);
    QStringList fileTexts;
    for (QLabel* l : file->findChildren<QLabel*>())
        fileTexts << l->text();
    EXPECT_EQ(fileTexts, (QStringList{QStringLiteral("File"), texts.fileDescription}));

    file->activate();
    EXPECT_EQ(changes, std::vector<bool>{false});
    toggle->openMenu();
    toggle->menu()->findChild<Pressable*>(QStringLiteral("visibility-option-draft"))->activate();
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST(VisibilityToggle, BusyOrDisabledCannotOpen)
{
    test::ThemeGuard theme;
    for (int mode = 0; mode < 2; ++mode) {
        auto* toggle = new VisibilityToggle(true);
        ToggleHost host(toggle);
        if (mode == 0)
            toggle->setBusy(true);
        else
            toggle->setEnabledFlag(false);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        toggle->openMenu();
        EXPECT_EQ(toggle->menu(), nullptr) << mode;
        EXPECT_NE(toggle->cursor().shape(), Qt::PointingHandCursor) << mode;
    }
}

TEST(VisibilityToggle, BusyDrawsTheProgressRingInsteadOfTheLock)
{
    test::ThemeGuard theme;
    auto* toggle = new VisibilityToggle(true);
    ToggleHost host(toggle);
    const QImage idle = test::grabImage(toggle);
    toggle->setBusy(true);
    const QImage busy = test::grabImage(toggle);
    EXPECT_NE(idle.copy(0, 0, 24, idle.height()), busy.copy(0, 0, 24, busy.height()));
    // The label and chevron stay as they were.
    EXPECT_EQ(idle.copy(24, 0, idle.width() - 24, idle.height()), busy.copy(24, 0, busy.width() - 24, busy.height()));
}

} // namespace
} // namespace tolvik
