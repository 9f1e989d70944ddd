#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

// The pages of the settings screen, in display order. Member names are the
// navigation's sub-feature values.
enum class SettingsSection {
    customize,
    workspaceModules,
    transcriptWords,
    account,
    notifications,
    connectors,
    agents,
    embeds,
    computers,
    timeTracker,
    scheduling,
    phoneNumbers,
    memory,
    aiModels,
    chatStorage,
    privacy,
    dangerZone,
    server,
    wendoMonitor,
    workspaceGeneral,
    workspaceServer,
    workspaceDanger,
};

enum class SettingsSectionScope { none, personal, server, workspace };

// What one of the workspace pages shows.
enum class WorkspaceSettingsPart { general, server, danger };

const std::vector<SettingsSection>& allSettingsSections();
QString settingsSectionName(SettingsSection section);
QString settingsSectionLabel(SettingsSection section);
char32_t settingsSectionIcon(SettingsSection section);
SettingsSectionScope settingsSectionScope(SettingsSection section);
bool settingsSectionIsPersonal(SettingsSection section);
// The sections shown in the error colour in the phone list.
bool settingsSectionIsDanger(SettingsSection section);
// The legacy "connectedAccounts" is Connectors; unknown names give nothing.
std::optional<SettingsSection> settingsSectionNamed(const QString& name);

// What the registry asks of the rest of the app. Features the app does not
// have yet answer with their defaults here.
struct SettingsRegistryInputs
{
    bool serverAdmin = false;
    // The user administers the active workspace and it is not the personal space.
    bool runsActiveWorkspace = false;
    bool embedsVisible = false;
    // The feature policy: "calendar", "connectedAgents", "timeTracker", "transcriptWords".
    std::function<bool(const QString& feature)> featureAllowed;
    // Whether a feature's lowest build channel is alpha.
    std::function<bool(const QString& feature)> alphaFeature;

    bool allows(const QString& feature) const { return featureAllowed ? featureAllowed(feature) : true; }
};

bool isSettingsSectionAvailable(const SettingsRegistryInputs& inputs, SettingsSection section);
bool settingsSectionIsAlpha(const SettingsRegistryInputs& inputs, SettingsSection section);
std::vector<SettingsSection> visibleSettingsSections(const SettingsRegistryInputs& inputs);

struct SettingsSectionGroup
{
    QString label; // empty: no caption
    std::vector<SettingsSection> sections;
    bool operator==(const SettingsSectionGroup&) const = default;
};
std::vector<SettingsSectionGroup> settingsSectionGroups(const SettingsRegistryInputs& inputs);

// The phone layout's page stack.
class SettingsPhonePages
{
public:
    SettingsPhonePages() = default;
    explicit SettingsPhonePages(std::vector<SettingsSection> stack) : _stack(std::move(stack)) {}

    std::optional<SettingsSection> current() const;
    SettingsPhonePages openFromList(SettingsSection section) const { return SettingsPhonePages({section}); }
    SettingsPhonePages open() const; // the monitor on top
    SettingsPhonePages back() const;
    const std::vector<SettingsSection>& stack() const { return _stack; }
    bool operator==(const SettingsPhonePages&) const = default;

private:
    std::vector<SettingsSection> _stack;
};

} // namespace tolvik
