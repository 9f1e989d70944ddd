#include "widgets/library/library_list_page.h"

#include "models/library/library_templates.h"
#include "widgets/common/overlay_host.h"
#include "widgets/library/library_template_picker.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"
#include "utils/async/spawn.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

LibraryListPageInputs listInputs(std::optional<TreeLevel> level)
{
    LibraryListPageInputs inputs;
    inputs.level = std::move(level);
    inputs.emptyText = QStringLiteral("Voice notes and screen recordings you send show up here");
    inputs.failedText = QStringLiteral("Couldn't load recordings");
    return inputs;
}

TreeLevel levelOf(bool loading, bool failed, bool more)
{
    TreeLevel level;
    level.loading = loading;
    level.failed = failed;
    if (more)
        level.nextCursor = QStringLiteral("c2");
    return level;
}

TEST(LibraryListPage, ShowsRowsSpinnerEmptyOrFailedStateAndABusyShowMore)
{
    LibraryListPage page;
    page.resize(900, 600);
    QSignalSpy load(&page, &LibraryListPage::loadRequested);
    page.setContent(listInputs(std::nullopt), {});
    page.show();
    EXPECT_TRUE(page.showsSpinner());
    ASSERT_TRUE(test::pumpUntil([&] { return load.size() == 1; }));

    // Loading its first page with rows already there: the rows, not the spinner.
    page.setContent(listInputs(levelOf(true, false, false)), {new QLabel(QStringLiteral("one"))});
    EXPECT_FALSE(page.showsSpinner());
    EXPECT_EQ(page.rows().size(), 1);
    EXPECT_EQ(page.shownEmptyText(), QString());

    page.setContent(listInputs(levelOf(false, true, false)), {});
    EXPECT_EQ(page.shownEmptyText(), QStringLiteral("Couldn't load recordings"));
    page.setContent(listInputs(levelOf(false, false, false)), {});
    EXPECT_EQ(page.shownEmptyText(), QStringLiteral("Voice notes and screen recordings you send show up here"));
    EXPECT_EQ(page.showMoreButton(), nullptr);

    QSignalSpy more(&page, &LibraryListPage::showMoreRequested);
    page.setContent(listInputs(levelOf(true, false, true)), {new QLabel(QStringLiteral("two"))});
    ASSERT_NE(page.showMoreButton(), nullptr);
    EXPECT_FALSE(page.showMoreButton()->isInteractive());
    page.setContent(listInputs(levelOf(false, false, true)), page.rows());
    page.showMoreButton()->activate();
    EXPECT_EQ(more.size(), 1);
    EXPECT_EQ(load.size(), 1);
    EXPECT_EQ(page.bottomClearance(), 16);
}

TEST(LibraryTemplates, SixInOrderAndBlankStartsEmpty)
{
    QStringList names;
    for (const LibraryTemplate& value : libraryTemplates())
        names << value.name;
    EXPECT_EQ(names, (QStringList{"Meeting Notes", "PRD", "Weekly Review", "Bug Report", "Decision Log", "Blank"}));
    EXPECT_EQ(libraryTemplates()[1].content,
              QStringLiteral("# Product Requirements Document\n\n## Overview\n\n\n## Goals\n\n\n## User Stories\n\n\n"
                             "## Technical Requirements\n\n\n## Success Metrics\n\n"));
    EXPECT_TRUE(libraryTemplates()[0].content.endsWith(QStringLiteral("## Action Items\n\n- [ ] ")));
    EXPECT_EQ(libraryTemplateStart(libraryTemplates().last()), (LibraryTemplateStart{QString(), std::nullopt}));
    EXPECT_EQ(libraryTemplateStart(libraryTemplates()[3]).title, QStringLiteral("Bug Report"));
}

TEST(LibraryTemplatePicker, ClosesWithTheTappedTemplateOrNoneWhenDismissed)
{
    QWidget window;
    window.resize(1000, 700);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool dismiss : {false, true}) {
        std::optional<std::optional<LibraryTemplate>> answer;
        spawn([](QCoro::Task<std::optional<LibraryTemplate>> shown,
                 std::optional<std::optional<LibraryTemplate>>* out) -> QCoro::Task<void> {
            *out = co_await std::move(shown);
        }(pickLibraryTemplate(&window), &answer),
              "test: template picker");
        test::drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window);
        ASSERT_EQ(routes.size(), 1);
        auto* list = routes.last()->findChild<LibraryTemplateList*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->rows().size(), 6);
        if (dismiss)
            routes.last()->dismiss();
        else
            list->rows()[4]->activate();
        ASSERT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
        if (dismiss)
            EXPECT_FALSE(*answer);
        else
            EXPECT_EQ((*answer)->name, QStringLiteral("Decision Log"));
        test::pumpUntil([&] { return PanelRoute::openRoutes(&window).isEmpty(); });
    }
}

} // namespace
} // namespace tolvik
