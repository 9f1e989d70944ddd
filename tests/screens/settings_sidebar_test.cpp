#include "screens/settings/settings_secondary_sidebar.h"

#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>
#include <vector>

namespace tolvik {
namespace {

QStringList settingsSidebarTestKeys(const SettingsSecondarySidebar& sidebar)
{
    QStringList keys;
    for (auto* button : sidebar.findChildren<SidebarButton*>())
        keys.append(button->objectName());
    return keys;
}

QStringList settingsSidebarTestCaptions(const SettingsSecondarySidebar& sidebar)
{
    QStringList captions;
    for (auto* group : sidebar.findChildren<SectionNavGroup*>()) {
        auto* label = qobject_cast<SectionLabel*>(group->labelWidget());
        captions.append(label ? label->text() : QString());
    }
    return captions;
}

TEST(SettingsSecondarySidebar, TitleGroupsKeysAndAlphaTags)
{
    test::ThemeGuard theme;
    SettingsSecondarySidebar::Options plain;
    plain.registry.featureAllowed = [](const QString& feature) { return feature != QLatin1String("calendar"); };
    SettingsSecondarySidebar one(plain);
    auto* nav = one.findChild<SectionNavSidebar*>();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->title(), QStringLiteral("Settings"));
    EXPECT_EQ(one.findChildren<SectionNavGroup*>().size(), 1);
    EXPECT_EQ(one.findChildren<SectionNavGroup*>().front()->labelWidget(), nullptr) << "one group has no caption";
    QStringList expected;
    const std::vector<SettingsSectionGroup> groups = settingsSectionGroups(plain.registry);
    for (SettingsSection section : groups.front().sections)
        expected.append(QStringLiteral("settings-nav-") + settingsSectionName(section));
    EXPECT_EQ(settingsSidebarTestKeys(one), expected);
    // Agents and Transcript words are alpha features; Account is not.
    for (const char* alpha : {"settings-nav-agents", "settings-nav-transcriptWords"}) {
        auto* button = one.findChild<SidebarButton*>(QString::fromLatin1(alpha));
        ASSERT_NE(button, nullptr) << alpha;
        EXPECT_NE(button->findChild<AlphaTag*>(), nullptr) << alpha;
    }
    EXPECT_EQ(one.findChild<SidebarButton*>(QStringLiteral("settings-nav-account"))->findChild<AlphaTag*>(), nullptr);

    SettingsSecondarySidebar::Options admin;
    admin.registry.serverAdmin = true;
    admin.registry.runsActiveWorkspace = true;
    SettingsSecondarySidebar two(admin);
    EXPECT_EQ(settingsSidebarTestCaptions(two), (QStringList{QStringLiteral("You"), QStringLiteral("Workspace")}));
    auto* workspaceGroup = two.findChildren<SectionNavGroup*>().back();
    EXPECT_NE(workspaceGroup->findChild<SidebarButton*>(QStringLiteral("settings-nav-workspaceDanger")), nullptr);
    EXPECT_EQ(workspaceGroup->findChild<SidebarButton*>(QStringLiteral("settings-nav-account")), nullptr);
}

TEST(SettingsSecondarySidebar, SelectsTheCurrentSectionAndHandsOverTheChoice)
{
    test::ThemeGuard theme;
    struct Case
    {
        std::optional<QString> subFeature;
        SettingsSection current;
    };
    const Case cases[] = {
        {QStringLiteral("privacy"), SettingsSection::privacy},
        {QStringLiteral("connectedAccounts"), SettingsSection::connectors},
        {QStringLiteral("nonsense"), SettingsSection::account},
        {QString(), SettingsSection::account},
        {std::nullopt, SettingsSection::account},
    };
    for (const Case& c : cases) {
        std::vector<SettingsSection> chosen;
        SettingsSecondarySidebar::Options options;
        options.subFeature = c.subFeature;
        options.onChoose = [&chosen](SettingsSection section) { chosen.push_back(section); };
        SettingsSecondarySidebar sidebar(options);
        const QString label = c.subFeature.value_or(QStringLiteral("(none)"));
        EXPECT_EQ(sidebar.currentSection(), c.current) << label.toStdString();
        QStringList selected;
        for (auto* button : sidebar.findChildren<SidebarButton*>())
            if (button->config().selected)
                selected.append(button->objectName());
        EXPECT_EQ(selected, QStringList{QStringLiteral("settings-nav-") + settingsSectionName(c.current)})
            << label.toStdString();
        auto* memory = sidebar.findChild<SidebarButton*>(QStringLiteral("settings-nav-memory"));
        ASSERT_NE(memory, nullptr);
        memory->resize(memory->sizeHint());
        QTest::mouseClick(memory, Qt::LeftButton);
        EXPECT_EQ(chosen, std::vector<SettingsSection>{SettingsSection::memory}) << label.toStdString();
    }
}

} // namespace
} // namespace tolvik
