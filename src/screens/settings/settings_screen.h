#pragma once

#include "providers/agents/ai_settings_calls.h"
#include "providers/preferences/data_sharing_notifier.h"
#include "screens/settings/settings_section.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class SyncedPreferencesNotifier;

// The settings screen: the chosen section under the title on wide windows
// (the section list is the main window's feature sidebar,
// `SettingsSecondarySidebar`); a list of sections opening one page each on
// narrow ones (Esc or Alt+Left goes back a page). Sections whose feature has not landed yet show
// a placeholder and never block the screen.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideMinWidth = 768;

    struct Options
    {
        // The section of the route; none for "/settings".
        std::optional<SettingsSection> section;
        // The navigation state when the screen opens.
        QString activeFeature;
        QString activeSubFeature;
        // Told of every change of the active feature and sub-feature.
        std::function<void(const QString& feature, const QString& subFeature)> onNavigation;
        // The router's location and a way to go somewhere; both optional.
        std::function<QString()> currentLocation;
        std::function<void(const QString& location)> go;
        SettingsRegistryInputs registry;
        // The window's synced store; its loaded user is the signed-in user.
        SyncedPreferencesNotifier* store = nullptr;
        // The privacy page's analytics-sharing summary; empty: that page shows its placeholder.
        DataSharingSummaries sharing;
        // The AI models page's calls; empty: those of a client that sends no token.
        AiSettingsCalls aiSettings;
        std::function<void(const QString&)> showNote;
        // The privacy page's blocked-people control; empty: its placeholder row.
        std::function<QWidget*()> blockedPeople;
        // What a section shows; empty or nullptr: the built-in content.
        std::function<QWidget*(SettingsSection)> sectionContent;
        // The Server section, given what its monitor link does; empty: its placeholder.
        std::function<QWidget*(std::function<void()> openMonitor)> serverSection;
        // A workspace page (general, server, danger); empty: its placeholder.
        std::function<QWidget*(WorkspaceSettingsPart)> workspaceSection;
        // The workspace modules page; empty: its placeholder.
        std::function<QWidget*()> workspaceModulesSection;
        // The account page and the danger zone; empty: their placeholders.
        std::function<QWidget*()> accountSection;
        std::function<QWidget*()> dangerZoneSection;
        // The assistant monitor, for server administrators; empty: its placeholder.
        std::function<QWidget*()> wendoMonitorSection;
        // Customize, phone numbers, memory and chat storage; nullptr: their placeholders.
        std::function<QWidget*(SettingsSection)> personalPages;
        // The agents page, given the agent to open (the route's "agent" query); empty: its placeholder.
        std::function<QWidget*(std::optional<QString> agentId)> agentsSection;
    };

    explicit SettingsScreen(Options options, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The agent a location names with its "agent" query (decoded), or none.
    static std::optional<QString> linkedAgent(const QString& location);

    // Wide from a 768-point window, whatever columns stand beside the screen.
    bool isWide() const;
    QString activeFeature() const { return _feature; }
    QString activeSubFeature() const { return _subFeature; }
    // The section the wide layout shows (Account for an unknown sub-feature).
    SettingsSection desktopSection() const;
    const SettingsPhonePages& phonePages() const { return _pages; }

    // Chooses a section as the sidebar does.
    void chooseSection(SettingsSection section);
    // The window's navigation changed elsewhere (the section sidebar).
    void followNavigation(const QString& feature, const QString& subFeature);
    // Narrow layout: opens a page from the list; back() goes back one page.
    void openPage(SettingsSection section);
    void back();
    // What the Server section's "monitor" action does.
    void openMonitor();
    // The gates changed while the screen is shown (the user's server standing).
    void setRegistry(SettingsRegistryInputs registry);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void claimSection();
    void setNavigation(const QString& feature, const QString& subFeature);
    void rebuild();
    QWidget* buildNoUser();
    QWidget* buildWide();
    QWidget* buildPhoneList();
    QWidget* buildPhonePage(SettingsSection section);
    QWidget* buildHeader(const QString& title, std::optional<SettingsSection> scopeOf, bool withBack);
    QWidget* sectionContent(SettingsSection section);
    QWidget* accountContent(SettingsSection section);
    bool showsSection(SettingsSection section) const;
    void syncPhonePageToNavigation();

    Options _options;
    QString _feature;
    QString _subFeature;
    QString _lastPhoneSubFeature;
    std::optional<SettingsSection> _claimed;
    SettingsPhonePages _pages;
    std::optional<bool> _builtWide;
    QVBoxLayout* _root;
    QWidget* _content = nullptr;
};

} // namespace tolvik
