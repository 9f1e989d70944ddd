#include "../providers/preferences/prefs_unhooked_store.h"

#include "core/computers/terminal_settings.h"
#include "screens/computers/terminal_settings_binding.h"
#include "widgets/computers/terminal_settings_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json panelSnippets(int count)
{
    std::vector<TerminalSnippet> snippets;
    for (int i = 0; i < count; ++i)
        snippets.push_back({QStringLiteral("id-%1").arg(i), QStringLiteral("Snippet %1").arg(i), QStringLiteral("echo %1").arg(i)});
    return terminalSnippetsJson(snippets);
}

TEST(TerminalSettingsPanel, SizeButtonsZoomAndStopAtTheLimits)
{
    TerminalSettingsPanel panel;
    QSignalSpy written(&panel, &TerminalSettingsPanel::settingsWritten);
    panel.setSettings(Json::parse(R"({"fontSize": 13.6, "other": true})"));
    EXPECT_EQ(panel.sizeText(), QStringLiteral("14"));
    panel.largerButton()->activate();
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0).value<Json>(), Json::parse(R"({"fontSize": 15.0, "other": true})"));

    panel.setSettings(Json::parse(R"({"fontSize": 24})"));
    EXPECT_FALSE(panel.largerButton()->interactionEnabled());
    EXPECT_TRUE(panel.smallerButton()->interactionEnabled());
    panel.setSettings(Json::parse(R"({"fontSize": 9})"));
    EXPECT_FALSE(panel.smallerButton()->interactionEnabled());
}

TEST(TerminalSettingsPanel, TheStoredCursorShapeIsTheChosenButton)
{
    TerminalSettingsPanel panel;
    QSignalSpy written(&panel, &TerminalSettingsPanel::settingsWritten);
    panel.setSettings(Json::parse(R"({"cursorStyle": "Bar"})"));
    EXPECT_EQ(panel.cursorButton(QStringLiteral("block"))->variant(), AppButtonVariant::secondary);
    EXPECT_EQ(panel.cursorButton(QStringLiteral("bar"))->variant(), AppButtonVariant::ghost);
    panel.cursorButton(QStringLiteral("underline"))->activate();
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0).value<Json>()["cursorStyle"], "underline");
}

TEST(TerminalSettingsPanel, FiftySnippetsIsTheMost)
{
    TerminalSettingsPanel panel;
    panel.setSnippets(panelSnippets(50));
    EXPECT_FALSE(panel.nameInput()->isEditable());
    EXPECT_FALSE(panel.commandInput()->isEditable());
    EXPECT_EQ(panel.addButton()->label(), QStringLiteral("50 snippets is the most"));
    EXPECT_FALSE(panel.addButton()->interactionEnabled());

    panel.setSnippets(panelSnippets(49));
    EXPECT_TRUE(panel.nameInput()->isEditable());
    EXPECT_EQ(panel.addButton()->label(), QStringLiteral("Add snippet"));
}

TEST(TerminalSettingsPanel, AddingTypingAndDeletingSnippets)
{
    TerminalSettingsPanel panel;
    QSignalSpy snippets(&panel, &TerminalSettingsPanel::snippetsWritten);
    QSignalSpy typed(&panel, &TerminalSettingsPanel::typeRequested);
    panel.setSnippets(panelSnippets(1));

    panel.nameInput()->setText(QStringLiteral("   "));
    panel.commandInput()->setText(QStringLiteral("ls"));
    EXPECT_FALSE(panel.addButton()->interactionEnabled());
    panel.nameInput()->setText(QStringLiteral("  List "));
    ASSERT_TRUE(panel.addButton()->interactionEnabled());
    panel.addButton()->activate();
    ASSERT_EQ(snippets.count(), 1);
    const std::vector<TerminalSnippet> added = terminalSnippets(snippets.at(0).at(0).value<Json>());
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].name, QStringLiteral("List"));
    EXPECT_EQ(added[1].text, QStringLiteral("ls"));
    EXPECT_TRUE(panel.nameInput()->text().isEmpty());
    EXPECT_TRUE(panel.commandInput()->text().isEmpty());

    const auto typeButton = [&panel] {
        for (AppButton* button : panel.snippetRows()->findChildren<AppButton*>())
            if (button->label() == QStringLiteral("Type"))
                return button;
        return static_cast<AppButton*>(nullptr);
    };
    ASSERT_NE(typeButton(), nullptr);
    EXPECT_FALSE(typeButton()->interactionEnabled());
    panel.setCanType(true);
    typeButton()->activate();
    ASSERT_EQ(typed.count(), 1);
    EXPECT_EQ(typed.at(0).at(0).toString(), QStringLiteral("echo 0"));

    AppIconButton* remove = panel.snippetRows()->findChild<AppIconButton*>();
    ASSERT_NE(remove, nullptr);
    remove->activate();
    ASSERT_EQ(snippets.count(), 2);
    EXPECT_TRUE(terminalSnippets(snippets.at(1).at(0).value<Json>()).empty());
}

TEST(TerminalSettingsPanel, TheBindingShowsTheStoredPreferencesAndWritesBack)
{
    QTemporaryDir dir;
    Preferences mirror(dir.filePath(QStringLiteral("prefs.json")));
    test::ScriptedPreferencesService backend;
    std::unique_ptr<SyncedPreferencesNotifier> store = test::unhookedSyncedPreferences(backend, mirror);
    store->load(QStringLiteral("u1"));
    ASSERT_FALSE(backend.calls.empty());
    backend.calls.front().reply.complete(Json{{"terminals.settings", {{"fontSize", 20}, {"theme", "kept"}}},
                                              {"terminals.snippets", panelSnippets(2)}});

    TerminalSettingsPanel panel;
    bindTerminalSettingsPanel(panel, *store);
    EXPECT_EQ(panel.sizeText(), QStringLiteral("20"));
    EXPECT_EQ(panel.snippetRows()->findChildren<AppIconButton*>().size(), 2);

    panel.largerButton()->activate();
    EXPECT_EQ(store->read(terminalSettingsPreference()), (Json{{"fontSize", 21.0}, {"theme", "kept"}}));
    EXPECT_EQ(panel.sizeText(), QStringLiteral("21"));

    panel.snippetRows()->findChild<AppIconButton*>()->activate();
    EXPECT_EQ(terminalSnippets(store->read(terminalSnippetsPreference())).size(), 1u);
    EXPECT_EQ(panel.snippetRows()->findChildren<AppIconButton*>().size(), 1);
}

} // namespace
} // namespace tolvik
