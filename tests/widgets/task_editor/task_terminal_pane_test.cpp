#include "widgets/task_editor/task_terminal_pane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace tolvik {
namespace {

TEST(TaskTerminalPane, ATerminalTakesThePagesPlaceWhileThePageLivesOn)
{
    auto* page = new QLineEdit();
    QPointer<QLineEdit> alive(page);
    TaskTerminalPane pane(QStringLiteral("t1"), page);
    pane.resize(600, 400);
    pane.show();
    EXPECT_TRUE(pane.showsPage());
    EXPECT_TRUE(page->isVisible());

    page->setText(QStringLiteral("unsaved"));
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), QStringLiteral("Build"), QStringLiteral("running")});
    EXPECT_FALSE(pane.showsPage());
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(pane.terminalPanel()->isVisible());
    auto* title = pane.terminalPanel()->findChild<QLabel*>(QStringLiteral("taskTerminalPane.title"));
    auto* status = pane.terminalPanel()->findChild<QLabel*>(QStringLiteral("taskTerminalPane.status"));
    ASSERT_TRUE(title && status);
    EXPECT_EQ(title->text(), QStringLiteral("Build"));
    EXPECT_EQ(status->text(), QStringLiteral("running · e1"));

    // Runs not read yet: the execution alone, under the generic name.
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e2"), {}, {}});
    EXPECT_EQ(title->text(), QStringLiteral("Terminal"));
    EXPECT_EQ(status->text(), QStringLiteral("e2"));

    pane.setTerminal(std::nullopt);
    EXPECT_TRUE(pane.showsPage());
    ASSERT_TRUE(alive);
    EXPECT_EQ(page->text(), QStringLiteral("unsaved")) << "the page kept what it held";

    // The page can leave for another place without going.
    EXPECT_EQ(pane.takePage(), page);
    EXPECT_FALSE(pane.page());
    EXPECT_EQ(page->parentWidget(), nullptr);
    delete page;
}

} // namespace
} // namespace tolvik
