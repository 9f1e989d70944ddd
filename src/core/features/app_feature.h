#pragma once

#include "core/features/build_channel.h"
#include "core/features/workspace_module.h"

#include <QString>

#include <optional>
#include <span>

namespace tolvik {

// The switchable features, in declaration order (lookups walk this order).
enum class AppFeature {
    dashboard,
    tasks,
    calendar,
    chats,
    chatMoves,
    documents,
    embed,
    wendoOrchestration,
    community,
    marketplace,
    wallet,
    teams,
    moreApps,
    settings,
    experience,
    goals,
    terminalWorkspaceRepository,
    gamification,
    knowledgeRewards,
    meetingCapture,
    meetingStartCard,
    meetingSchedulingV2,
    officeFiles,
    hostedMail,
    mailWorkspace,
    agentMail,
    screenRecording,
    connectedAgents,
    claudeSessions,
    githubTeamAccess,
    workspaceHistoryStart,
    knowledgeGraphView,
    smartComposer,
    phase3Work,
    releaseFlowCards,
    processes,
    entityDrafts,
    privateCompose,
    linkedWork,
    liveDictation,
    smartScheduling,
    taskBlockers,
    taskTeamPicker,
    libraryPhotos,
    timeTracker,
    chatInboxUpdates,
    googleDrive,
    transcriptWords,
    addressLinks,
    vendorConnectors,
    callCaptions,
};

// One row of the feature table.
struct AppFeatureInfo
{
    AppFeature feature;
    const char* wire;                // snake_case name used wherever a feature is named by text
    BuildChannel lowestChannel;      // lowest channel it shows on
    bool switchedOff;                // closed on every channel in this build
    std::optional<WorkspaceModule> module;
    ModuleScope scope;
};

// Every feature, in declaration order.
std::span<const AppFeatureInfo> appFeatureTable();
const AppFeatureInfo& appFeatureInfo(AppFeature feature);

QString appFeatureWire(AppFeature feature);
// The first feature whose wire equals the text exactly ("chatMoves" is none; "chat_moves" is).
std::optional<AppFeature> tryParseAppFeature(const QString& wire);

} // namespace tolvik
