#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/access/access_level_controls.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {

namespace {

class AccessControlsMenuHandle final : public AnchoredMenuController
{
public:
    void open(std::optional<QPoint>, bool) override { opened = true; }
    void close() override { ++closes; }
    void toggle() override {}
    bool isOpen() const override { return opened; }
    bool opened = false;
    int closes = 0;
};

QList<AccessLevelOption> accessControlsOptions()
{
    return {{AccessLevel::Viewer, std::nullopt, true, std::nullopt, std::nullopt},
            {AccessLevel::Commenter, std::nullopt, true, std::nullopt, std::nullopt},
            {AccessLevel::Member, QStringLiteral("You can give at most your own access (Can comment)."), false,
             std::nullopt, std::nullopt}};
}

QList<MenuRow*> accessControlsRows(const QList<QWidget*>& entries)
{
    QList<MenuRow*> rows;
    for (QWidget* entry : entries) {
        if (auto* row = qobject_cast<MenuRow*>(entry))
            rows.append(row);
    }
    return rows;
}

TEST(AccessLevelMenuTest, OffersTheLevelsMarksTheCurrentOneAndCallsOnlyOnAChange)
{
    QList<AccessLevel> chosen;
    AccessLevelMenuConfig config;
    config.level = AccessLevel::Commenter;
    config.options = accessControlsOptions();
    config.canManage = true;
    config.onChanged = [&](AccessLevel level) { chosen.append(level); };
    config.removeLabel = QStringLiteral("Remove access");
    bool removed = false;
    config.onRemove = [&] { removed = true; };
    AccessLevelMenu menu(config);
    ASSERT_TRUE(menu.menu());
    EXPECT_TRUE(menu.pill()->look().interactive);

    AccessControlsMenuHandle handle;
    const QList<QWidget*> entries = menu.buildEntries(handle);
    const QList<MenuRow*> rows = accessControlsRows(entries);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_TRUE(rows[0]->trailing().hidden);
    EXPECT_FALSE(rows[1]->trailing().hidden);
    EXPECT_FALSE(rows[2]->isRowEnabled());
    EXPECT_EQ(rows[2]->subtitle(), QStringLiteral("You can give at most your own access (Can comment)."));
    EXPECT_EQ(rows[0]->subtitle(), accessLevelDescription(AccessLevel::Viewer));

    rows[1]->activate(); // the current level
    rows[0]->activate();
    EXPECT_EQ(chosen, QList<AccessLevel>{AccessLevel::Viewer});
    EXPECT_EQ(handle.closes, 2);
    EXPECT_EQ(rows[3]->label(), QStringLiteral("Remove access"));
    rows[3]->activate();
    EXPECT_TRUE(removed);
    qDeleteAll(entries);
}

TEST(AccessLevelMenuTest, PlainPillWhenBusyOrWhenNothingCanBeDone)
{
    struct Case
    {
        bool canManage;
        bool busy;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        AccessLevelMenuConfig config;
        config.level = AccessLevel::Manager; // not among the options
        config.options = accessControlsOptions();
        config.canManage = c.canManage;
        config.busy = c.busy;
        AccessLevelMenu menu(config);
        EXPECT_FALSE(menu.menu());
        ASSERT_TRUE(menu.pill());
        EXPECT_FALSE(menu.pill()->look().interactive);
        EXPECT_EQ(menu.pill()->look().busy, c.busy);
        EXPECT_EQ(menu.pill()->text(), QStringLiteral("Full access"));
    }
}

TEST(AccessLevelMenuTest, ExtraEntriesWithoutManagingAndRemoveNeedsBothParts)
{
    AccessLevelMenuConfig config;
    config.level = AccessLevel::Viewer;
    config.options = accessControlsOptions();
    config.header = QStringLiteral("Link");
    config.removeLabel = QStringLiteral("Remove access"); // no onRemove
    config.extraItems = [](AnchoredMenuController&) { return QList<QWidget*>{new MenuRow(QStringLiteral("Copy link"))}; };
    AccessLevelMenu viewer(config);
    ASSERT_TRUE(viewer.menu());
    AccessControlsMenuHandle handle;
    QList<QWidget*> entries = viewer.buildEntries(handle);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(qobject_cast<MenuLabel*>(entries[0]));
    EXPECT_EQ(qobject_cast<MenuRow*>(entries[1])->label(), QStringLiteral("Copy link"));
    qDeleteAll(entries);

    config.canManage = true;
    AccessLevelMenu manager(config);
    entries = manager.buildEntries(handle);
    // header, three levels, a separator, the extra row: no remove entry.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_TRUE(qobject_cast<MenuSeparator*>(entries[4]));
    EXPECT_EQ(accessControlsRows(entries).size(), 4);
    qDeleteAll(entries);
}

TEST(PrincipalGlyphTest, DotOnlyForAPresentPersonAndTheTintedCircleForIcons)
{
    EXPECT_TRUE(PrincipalGlyph({std::nullopt, QStringLiteral("Bo"), QStringLiteral("bo"), {}, UserStatus::online}).showsDot());
    EXPECT_FALSE(PrincipalGlyph({std::nullopt, QStringLiteral("Bo"), QStringLiteral("bo"), {}, UserStatus::offline}).showsDot());
    EXPECT_FALSE(PrincipalGlyph({std::nullopt, QStringLiteral("Bo"), QStringLiteral("bo"), {}, std::nullopt}).showsDot());
    const PrincipalGlyph group({U'\uE1A4', std::nullopt, std::nullopt, QString(), UserStatus::online});
    EXPECT_FALSE(group.showsDot());
    EXPECT_FALSE(group.showsAvatar());
    EXPECT_TRUE(PrincipalGlyph({U'\uE1BB', std::nullopt, std::nullopt, QStringLiteral("https://x/a.png"), {}}).showsAvatar());
}

} // namespace

} // namespace tolvik
