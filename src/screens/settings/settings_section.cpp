#include "screens/settings/settings_section.h"

#include <algorithm>

namespace tolvik {

namespace {

struct SettingsSectionInfo
{
    SettingsSection section;
    const char* name;
    const char* label;
    char32_t icon;
    SettingsSectionScope scope;
};

// Icons are glyphs of the Lucide font the kit draws.
const std::vector<SettingsSectionInfo>& settingsSectionTable()
{
    static const std::vector<SettingsSectionInfo> table = {
        {SettingsSection::customize, "customize", "Customize", 0xE1DD, SettingsSectionScope::none},
        {SettingsSection::workspaceModules, "workspaceModules", "Modules", 0xE4FA, SettingsSectionScope::none},
        {SettingsSection::transcriptWords, "transcriptWords", "Transcript words", 0xE3A4, SettingsSectionScope::none},
        {SettingsSection::account, "account", "Account", 0xE461, SettingsSectionScope::personal},
        {SettingsSection::notifications, "notifications", "Notifications", 0xE059, SettingsSectionScope::personal},
        {SettingsSection::connectors, "connectors", "Connectors", 0xE37F, SettingsSectionScope::personal},
        {SettingsSection::agents, "agents", "Agents", 0xE1BB, SettingsSectionScope::none},
        {SettingsSection::embeds, "embeds", "Embedded Wendo", 0xE093, SettingsSectionScope::none},
        {SettingsSection::computers, "computers", "Your computers", 0xE11D, SettingsSectionScope::personal},
        {SettingsSection::timeTracker, "timeTracker", "Time Tracker", 0xE1E0, SettingsSectionScope::none},
        {SettingsSection::scheduling, "scheduling", "Scheduling", 0xE063, SettingsSectionScope::personal},
        {SettingsSection::phoneNumbers, "phoneNumbers", "Phone Numbers", 0xE133, SettingsSectionScope::personal},
        {SettingsSection::memory, "memory", "Memory", 0xE3C6, SettingsSectionScope::none},
        {SettingsSection::aiModels, "aiModels", "AI Effort", 0xE412, SettingsSectionScope::none},
        {SettingsSection::chatStorage, "chatStorage", "Chat storage & media", 0xE0ED, SettingsSectionScope::personal},
        {SettingsSection::privacy, "privacy", "Privacy", 0xE1FF, SettingsSectionScope::personal},
        {SettingsSection::dangerZone, "dangerZone", "Danger Zone", 0xE193, SettingsSectionScope::none},
        {SettingsSection::server, "server", "Server", 0xE153, SettingsSectionScope::server},
        {SettingsSection::wendoMonitor, "wendoMonitor", "Wendo Monitor", 0xE038, SettingsSectionScope::none},
        {SettingsSection::workspaceGeneral, "workspaceGeneral", "General", 0xE154, SettingsSectionScope::workspace},
        {SettingsSection::workspaceServer, "workspaceServer", "Server", 0xE153, SettingsSectionScope::workspace},
        {SettingsSection::workspaceDanger, "workspaceDanger", "Danger zone", 0xE193, SettingsSectionScope::workspace},
    };
    return table;
}

const SettingsSectionInfo& settingsSectionInfo(SettingsSection section)
{
    return settingsSectionTable()[static_cast<std::size_t>(section)];
}

bool settingsSectionIsWorkspacePart(SettingsSection section)
{
    return section == SettingsSection::workspaceGeneral || section == SettingsSection::workspaceServer
        || section == SettingsSection::workspaceDanger;
}

} // namespace

const std::vector<SettingsSection>& allSettingsSections()
{
    static const std::vector<SettingsSection> all = [] {
        std::vector<SettingsSection> out;
        for (const auto& info : settingsSectionTable())
            out.push_back(info.section);
        return out;
    }();
    return all;
}

QString settingsSectionName(SettingsSection section)
{
    return QString::fromLatin1(settingsSectionInfo(section).name);
}

QString settingsSectionLabel(SettingsSection section)
{
    return QString::fromUtf8(settingsSectionInfo(section).label);
}

char32_t settingsSectionIcon(SettingsSection section)
{
    return settingsSectionInfo(section).icon;
}

SettingsSectionScope settingsSectionScope(SettingsSection section)
{
    return settingsSectionInfo(section).scope;
}

bool settingsSectionIsPersonal(SettingsSection section)
{
    return settingsSectionScope(section) == SettingsSectionScope::personal;
}

bool settingsSectionIsDanger(SettingsSection section)
{
    return section == SettingsSection::dangerZone || section == SettingsSection::workspaceDanger;
}

std::optional<SettingsSection> settingsSectionNamed(const QString& name)
{
    if (name == QLatin1String("connectedAccounts"))
        return SettingsSection::connectors;
    for (const auto& info : settingsSectionTable()) {
        if (name == QLatin1String(info.name))
            return info.section;
    }
    return std::nullopt;
}

bool isSettingsSectionAvailable(const SettingsRegistryInputs& inputs, SettingsSection section)
{
    switch (section) {
    case SettingsSection::scheduling:
        return !inputs.allows(QStringLiteral("calendar"));
    case SettingsSection::agents:
        return inputs.allows(QStringLiteral("connectedAgents"));
    case SettingsSection::timeTracker:
        return inputs.allows(QStringLiteral("timeTracker"));
    case SettingsSection::transcriptWords:
        return inputs.allows(QStringLiteral("transcriptWords"));
    default:
        return true;
    }
}

bool settingsSectionIsAlpha(const SettingsRegistryInputs& inputs, SettingsSection section)
{
    QString feature;
    switch (section) {
    case SettingsSection::agents:
        feature = QStringLiteral("connectedAgents");
        break;
    case SettingsSection::embeds:
        feature = QStringLiteral("embed");
        break;
    case SettingsSection::timeTracker:
        feature = QStringLiteral("timeTracker");
        break;
    case SettingsSection::transcriptWords:
        feature = QStringLiteral("transcriptWords");
        break;
    default:
        return false;
    }
    if (inputs.alphaFeature)
        return inputs.alphaFeature(feature);
    // The channels of this build: everything above but the tracker starts on alpha.
    return feature != QLatin1String("timeTracker");
}

std::vector<SettingsSection> visibleSettingsSections(const SettingsRegistryInputs& inputs)
{
    std::vector<SettingsSection> out;
    for (SettingsSection section : allSettingsSections()) {
        if ((section == SettingsSection::server || section == SettingsSection::wendoMonitor) && !inputs.serverAdmin)
            continue;
        if (section == SettingsSection::embeds && !inputs.embedsVisible)
            continue;
        if (settingsSectionIsWorkspacePart(section) && !inputs.runsActiveWorkspace)
            continue;
        if (!isSettingsSectionAvailable(inputs, section))
            continue;
        out.push_back(section);
    }
    return out;
}

std::vector<SettingsSectionGroup> settingsSectionGroups(const SettingsRegistryInputs& inputs)
{
    const std::vector<SettingsSection> visible = visibleSettingsSections(inputs);
    const bool anyWorkspace = std::any_of(visible.begin(), visible.end(), settingsSectionIsWorkspacePart);
    if (!anyWorkspace)
        return {SettingsSectionGroup{QString(), visible}};
    SettingsSectionGroup you{QStringLiteral("You"), {}};
    SettingsSectionGroup workspace{QStringLiteral("Workspace"), {}};
    for (SettingsSection section : visible) {
        if (!settingsSectionIsWorkspacePart(section) && section != SettingsSection::workspaceModules)
            you.sections.push_back(section);
    }
    for (SettingsSection section : {SettingsSection::workspaceGeneral, SettingsSection::workspaceModules,
                                    SettingsSection::workspaceServer, SettingsSection::workspaceDanger}) {
        if (std::find(visible.begin(), visible.end(), section) != visible.end())
            workspace.sections.push_back(section);
    }
    return {you, workspace};
}

std::optional<SettingsSection> SettingsPhonePages::current() const
{
    if (_stack.empty())
        return std::nullopt;
    return _stack.back();
}

SettingsPhonePages SettingsPhonePages::open() const
{
    std::vector<SettingsSection> next = _stack;
    next.push_back(SettingsSection::wendoMonitor);
    return SettingsPhonePages(std::move(next));
}

SettingsPhonePages SettingsPhonePages::back() const
{
    std::vector<SettingsSection> next = _stack;
    if (!next.empty())
        next.pop_back();
    return SettingsPhonePages(std::move(next));
}

} // namespace tolvik
