#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"

#include <array>

namespace tolvik {

namespace {

constexpr BuildChannel kFeatureProd = BuildChannel::production;
constexpr BuildChannel kFeatureAlpha = BuildChannel::alpha;
constexpr ModuleScope kFeatureActive = ModuleScope::activeWorkspace;

constexpr AppFeatureInfo featureRow(AppFeature feature, const char* wire, BuildChannel lowest,
                                    std::optional<WorkspaceModule> module = std::nullopt,
                                    ModuleScope scope = kFeatureActive)
{
    return AppFeatureInfo{feature, wire, lowest, false, module, scope};
}

constexpr AppFeatureInfo switchedOffFeatureRow(AppFeature feature, const char* wire)
{
    return AppFeatureInfo{feature, wire, kFeatureProd, true, std::nullopt, kFeatureActive};
}


const std::array<AppFeatureInfo, 51> kAppFeatureTable = {{
    featureRow(AppFeature::dashboard, "dashboard", kFeatureProd, WorkspaceModule::dashboard),
    featureRow(AppFeature::tasks, "tasks", kFeatureProd),
    featureRow(AppFeature::calendar, "calendar", kFeatureProd, WorkspaceModule::calendar),
    featureRow(AppFeature::chats, "chats", kFeatureProd),
    featureRow(AppFeature::chatMoves, "chat_moves", kFeatureAlpha),
    featureRow(AppFeature::documents, "documents", kFeatureProd),
    featureRow(AppFeature::embed, "embed", kFeatureAlpha),
    featureRow(AppFeature::wendoOrchestration, "wendo_orchestration", kFeatureAlpha),
    featureRow(AppFeature::community, "community", kFeatureAlpha),
    featureRow(AppFeature::marketplace, "marketplace", kFeatureProd),
    featureRow(AppFeature::wallet, "wallet", kFeatureProd, WorkspaceModule::gamification),
    featureRow(AppFeature::teams, "teams", kFeatureProd),
    featureRow(AppFeature::moreApps, "more_apps", kFeatureProd),
    featureRow(AppFeature::settings, "settings", kFeatureProd),
    featureRow(AppFeature::experience, "experience", kFeatureAlpha),
    featureRow(AppFeature::goals, "goals", kFeatureProd, WorkspaceModule::goals),
    featureRow(AppFeature::terminalWorkspaceRepository, "terminal_workspace_repository", kFeatureAlpha),
    featureRow(AppFeature::gamification, "gamification", kFeatureProd, WorkspaceModule::gamification),
    featureRow(AppFeature::knowledgeRewards, "knowledge_rewards", kFeatureProd, WorkspaceModule::gamification),
    featureRow(AppFeature::meetingCapture, "meeting_capture", kFeatureProd),
    featureRow(AppFeature::meetingStartCard, "meeting_start_card", kFeatureAlpha),
    featureRow(AppFeature::meetingSchedulingV2, "meeting_scheduling_v2", kFeatureProd),
    featureRow(AppFeature::officeFiles, "office_files", kFeatureAlpha),
    featureRow(AppFeature::hostedMail, "hosted_mail", kFeatureAlpha),
    featureRow(AppFeature::mailWorkspace, "mail_workspace", kFeatureAlpha),
    featureRow(AppFeature::agentMail, "agent_mail", kFeatureAlpha),
    featureRow(AppFeature::screenRecording, "screen_recording", kFeatureAlpha),
    featureRow(AppFeature::connectedAgents, "connected_agents", kFeatureAlpha),
    featureRow(AppFeature::claudeSessions, "claude_sessions", kFeatureAlpha),
    featureRow(AppFeature::githubTeamAccess, "github_team_access", kFeatureAlpha),
    featureRow(AppFeature::workspaceHistoryStart, "workspace_history_start", kFeatureAlpha),
    switchedOffFeatureRow(AppFeature::knowledgeGraphView, "knowledge_graph_view"),
    featureRow(AppFeature::smartComposer, "smart_composer", kFeatureAlpha),
    featureRow(AppFeature::phase3Work, "phase3_work", kFeatureAlpha),
    featureRow(AppFeature::releaseFlowCards, "release_flow_cards", kFeatureAlpha),
    featureRow(AppFeature::processes, "processes", kFeatureAlpha),
    featureRow(AppFeature::entityDrafts, "entity_drafts", kFeatureAlpha),
    featureRow(AppFeature::privateCompose, "private_compose", kFeatureAlpha),
    featureRow(AppFeature::linkedWork, "linked_work", kFeatureAlpha),
    featureRow(AppFeature::liveDictation, "live_dictation", kFeatureAlpha),
    featureRow(AppFeature::smartScheduling, "smart_scheduling", kFeatureAlpha),
    featureRow(AppFeature::taskBlockers, "task_blockers", kFeatureAlpha),
    featureRow(AppFeature::taskTeamPicker, "task_team_picker", kFeatureAlpha),
    featureRow(AppFeature::libraryPhotos, "library_photos", kFeatureProd),
    featureRow(AppFeature::timeTracker, "time_tracker", kFeatureProd, WorkspaceModule::gamification, ModuleScope::anyWorkspace),
    featureRow(AppFeature::chatInboxUpdates, "chat_inbox_updates", kFeatureAlpha),
    featureRow(AppFeature::googleDrive, "google_drive", kFeatureAlpha),
    featureRow(AppFeature::transcriptWords, "transcript_words", kFeatureAlpha),
    featureRow(AppFeature::addressLinks, "address_links", kFeatureAlpha),
    featureRow(AppFeature::vendorConnectors, "vendor_connectors", kFeatureAlpha),
    switchedOffFeatureRow(AppFeature::callCaptions, "call_captions"),
}};

} // namespace

std::span<const AppFeatureInfo> appFeatureTable()
{
    return kAppFeatureTable;
}

const AppFeatureInfo& appFeatureInfo(AppFeature feature)
{
    // The table is in declaration order, so the enum value is the index.
    return kAppFeatureTable[static_cast<std::size_t>(feature)];
}

QString appFeatureWire(AppFeature feature)
{
    return QString::fromLatin1(appFeatureInfo(feature).wire);
}

std::optional<AppFeature> tryParseAppFeature(const QString& wire)
{
    for (const AppFeatureInfo& info : kAppFeatureTable) {
        if (wire == QLatin1String(info.wire))
            return info.feature;
    }
    return std::nullopt;
}

FeaturePolicyDecision resolveFeaturePolicy(AppFeature feature, const FeaturePolicyContext& context)
{
    const AppFeatureInfo& info = appFeatureInfo(feature);
    if (info.switchedOff || buildChannelRank(context.channel) < buildChannelRank(info.lowestChannel))
        return FeaturePolicyDecision::closedByRelease();
    if (!info.module)
        return FeaturePolicyDecision::open();
    const WorkspaceModuleSet& modules =
        info.scope == ModuleScope::anyWorkspace ? context.anyWorkspaceModules : context.enabledModules;
    if (!modules.contains(*info.module))
        return FeaturePolicyDecision::closedByModule();
    return FeaturePolicyDecision::open();
}

bool isAlphaFeature(AppFeature feature)
{
    const AppFeatureInfo& info = appFeatureInfo(feature);
    return !info.switchedOff && info.lowestChannel == BuildChannel::alpha;
}

std::optional<WorkspaceModule> requiredModuleOf(AppFeature feature)
{
    return appFeatureInfo(feature).module;
}

ModuleScope moduleScopeOf(AppFeature feature)
{
    return appFeatureInfo(feature).scope;
}

bool moduleReachesChannel(WorkspaceModule module, BuildChannel channel)
{
    FeaturePolicyContext context;
    context.channel = channel;
    context.enabledModules = {module};
    context.anyWorkspaceModules = {module};
    for (const AppFeatureInfo& info : kAppFeatureTable) {
        if (info.module == module && resolveFeaturePolicy(info.feature, context).available)
            return true;
    }
    return false;
}

} // namespace tolvik
