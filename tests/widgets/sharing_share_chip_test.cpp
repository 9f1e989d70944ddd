#include "models/sharing/share_summary.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "screens/sharing/audience_menu.h"
#include "screens/sharing/share_chip.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

class ShareChipMenuHandle final : public AnchoredMenuController
{
public:
    void open(std::optional<QPoint>, bool) override {}
    void close() override { ++closes; }
    void toggle() override {}
    bool isOpen() const override { return false; }
    int closes = 0;
};

ShareSummary shareChipTestSummary()
{
    ShareSummary summary;
    summary.resourceId = QStringLiteral("t1");
    summary.ownerId = QStringLiteral("ana");
    summary.workspaceId = QStringLiteral("acme");
    summary.canShare = true;
    summary.canManage = true;
    ShareAudience design;
    design.shareId = QStringLiteral("s1");
    design.id = QStringLiteral("design");
    design.name = QStringLiteral("Design");
    design.permission = SharePermission::Manage;
    ShareAudience inherited = design;
    inherited.shareId = QStringLiteral("s2");
    inherited.id = QStringLiteral("ops");
    inherited.inherited = true;
    summary.audiences = {design, inherited};
    summary.follows = ShareFollows{QStringLiteral("task"), QStringLiteral("goal-1"), QStringLiteral("goal"), std::nullopt};
    return summary;
}

AccessCandidate shareChipTestGroup(const char* id)
{
    AccessCandidate c;
    c.id = QString::fromLatin1(id);
    c.name = c.id;
    c.detail = QStringLiteral("3 people");
    c.isGroup = true;
    return c;
}

class ShareChipTest : public ::testing::Test
{
protected:
    ShareChipTest() { state.read(teamsUserProvider).setUserId(std::nullopt); }

    ShareChip& chipWith(const std::function<void(ShareSummaryNotifier&)>& preset)
    {
        preset(state.read(shareSummaryProvider(target.key())));
        chip = std::make_unique<ShareChip>(state, target, [this] { ++opened; }, [] {
            return QList<AccessCandidate>{shareChipTestGroup("design"), shareChipTestGroup("ops"), shareChipTestGroup("sales")};
        });
        return *chip;
    }

    StateContainer state;
    AccessTarget target{ResourceType::Task, QStringLiteral("t1"), QStringLiteral("Launch"), QStringLiteral("acme"), {}, false};
    std::unique_ptr<ShareChip> chip;
    int opened = 0;
};

TEST_F(ShareChipTest, PillsWhileNoSummaryIsKnownAndForALockedSummary)
{
    ShareChip& loading = chipWith([](ShareSummaryNotifier&) {});
    ASSERT_TRUE(loading.pill());
    EXPECT_EQ(loading.pill()->label(), QStringLiteral("Sharing"));
    EXPECT_TRUE(loading.pill()->dimmed());
    EXPECT_FALSE(loading.pill()->hasTap());

    state.read(shareSummaryProvider(target.key())).showForPreview(std::nullopt, true);
    ASSERT_TRUE(loading.pill());
    EXPECT_EQ(loading.pill()->label(), QStringLiteral("Couldn't load sharing · Retry"));
    EXPECT_TRUE(loading.pill()->hasTap());
    EXPECT_FALSE(loading.menu());

    ShareSummary locked = shareChipTestSummary();
    locked.locked = QStringLiteral("proposal");
    state.read(shareSummaryProvider(target.key())).showForPreview(locked, false);
    ASSERT_TRUE(loading.pill());
    EXPECT_EQ(loading.pill()->label(), QStringLiteral("Private until approved"));
    EXPECT_FALSE(loading.pill()->hasTap());
    EXPECT_FALSE(loading.pill()->caret());
    EXPECT_FALSE(loading.menu());
}

TEST_F(ShareChipTest, TheMenuListsAudiencesWithTheirLevelAndTheRightLastRows)
{
    ShareChip& shared = chipWith([](ShareSummaryNotifier& h) { h.showForPreview(shareChipTestSummary(), false); });
    ASSERT_TRUE(shared.menu());
    ShareChipMenuHandle handle;
    ASSERT_TRUE(shared.audienceMenu());
    QList<QWidget*> rows = shared.audienceMenu()->buildRows(handle);
    const auto rowNamed = [&](const QString& name) -> MenuRow* {
        for (QWidget* w : rows) {
            if (w->objectName() == name)
                return qobject_cast<MenuRow*>(w);
        }
        return nullptr;
    };
    ASSERT_TRUE(rowNamed(QStringLiteral("audience-design")));
    EXPECT_TRUE(rowNamed(QStringLiteral("audience-design"))->isSelected());
    EXPECT_TRUE(rowNamed(QStringLiteral("audience-design"))->isRowEnabled());
    // Inherited: through the parent, and not switchable.
    MenuRow* ops = rowNamed(QStringLiteral("audience-ops"));
    ASSERT_TRUE(ops);
    EXPECT_FALSE(ops->isRowEnabled());
    EXPECT_EQ(ops->subtitle(), throughParent(QStringLiteral("goal")));
    EXPECT_FALSE(rowNamed(QStringLiteral("audience-sales"))->isSelected());
    EXPECT_TRUE(rowNamed(QStringLiteral("audience-only-me")));
    EXPECT_EQ(rowNamed(QStringLiteral("audience-more"))->label(), QStringLiteral("More people and groups…"));
    rowNamed(QStringLiteral("audience-more"))->activate();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(handle.closes, 1);
    qDeleteAll(rows);

    // A viewer who can neither share nor manage: no "Only me", every row disabled.
    ShareSummary viewer = shareChipTestSummary();
    viewer.canShare = false;
    viewer.canManage = false;
    state.read(shareSummaryProvider(target.key())).showForPreview(viewer, false);
    ASSERT_TRUE(shared.menu());
    rows = shared.audienceMenu()->buildRows(handle);
    EXPECT_FALSE(rowNamed(QStringLiteral("audience-only-me")));
    EXPECT_FALSE(rowNamed(QStringLiteral("audience-sales"))->isRowEnabled());
    EXPECT_EQ(rowNamed(QStringLiteral("audience-more"))->label(), QStringLiteral("See who can open it"));
    qDeleteAll(rows);
}

} // namespace

} // namespace tolvik
