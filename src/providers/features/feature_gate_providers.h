#pragma once

// The feature policy's inputs and answers for one window.

#include "core/features/feature_policy.h"
#include "core/features/workspace_team.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// Gated routes are judged at most this long after a sign-in even when the
// workspace's channel, the synced preferences or the teams list are late.
inline constexpr qint64 kFeatureGateDeadlineMs = 5000;

// Which remote the build channel notifier sends changes through (the backend
// by default; tests install their own). nullptr restores the default.
void installBuildChannelRemote(std::shared_ptr<BuildChannelRemote> remote);
std::shared_ptr<BuildChannelRemote> installedBuildChannelRemote();

inline const Provider<BuildChannelNotifier> buildChannelProvider{"buildChannelProvider", [](StateContainer& c) {
    return std::make_unique<BuildChannelNotifier>(c, Preferences::instance(), installedBuildChannelRemote());
}};

// "build_channel" as stored, re-read when the signed-in user changes; none
// while nobody is signed in.
std::optional<BuildChannel> lastKnownBuildChannelFor(const std::optional<QString>& userId);
inline const Computed<std::optional<BuildChannel>> lastKnownBuildChannelProvider{
    "lastKnownBuildChannelProvider", [](Watch& w) { return lastKnownBuildChannelFor(w.watch(signedInUserIdProvider)); }};

inline const Computed<WorkspaceModuleState> workspaceModuleStateProvider{"workspaceModuleStateProvider", [](Watch& w) {
    const WorkspaceSnapshot& snapshot = w.watch(workspaceSourceProvider);
    return workspaceModuleStateFor(snapshot.teams, snapshot.activeWorkspaceId);
}};

inline const Computed<WorkspaceModuleSet> anyWorkspaceModulesProvider{"anyWorkspaceModulesProvider", [](Watch& w) {
    const WorkspaceSnapshot& snapshot = w.watch(workspaceSourceProvider);
    return anyWorkspaceModulesFor(snapshot.teams, snapshot.trackingOn);
}};

inline const Computed<FeaturePolicyContext> featurePolicyContextProvider{"featurePolicyContextProvider", [](Watch& w) {
    FeaturePolicyContext context;
    context.channel = w.watch(buildChannelProvider);
    context.enabledModules = w.watch(workspaceModuleStateProvider).enabled;
    return context;
}};

// One decision per feature; any-workspace features see every workspace's modules.
inline const FamilyProvider<ComputedNotifier<FeaturePolicyDecision>, AppFeature> featurePolicyDecisionProvider{
    "featurePolicyDecisionProvider", [](StateContainer& c, const AppFeature& feature) {
        return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
            FeaturePolicyContext context = w.watch(featurePolicyContextProvider);
            if (moduleScopeOf(feature) == ModuleScope::anyWorkspace)
                context = context.withAnyWorkspaceModules(w.watch(anyWorkspaceModulesProvider));
            return resolveFeaturePolicy(feature, context);
        });
    }};

// Keyed by wire name; a text that names no feature is visible.
inline const FamilyProvider<ComputedNotifier<bool>, QString> isFeatureVisibleProvider{
    "isFeatureVisibleProvider", [](StateContainer& c, const QString& wire) {
        return ComputedNotifier<bool>::create(c, [wire](Watch& w) {
            const std::optional<AppFeature> feature = tryParseAppFeature(wire);
            return !feature || w.watch(featurePolicyDecisionProvider(*feature)).visible;
        });
    }};

// Keyed by wire name; a text that names no feature is not alpha.
inline const FamilyProvider<ComputedNotifier<bool>, QString> isAlphaFeatureProvider{
    "isAlphaFeatureProvider", [](StateContainer& c, const QString& wire) {
        return ComputedNotifier<bool>::create(c, [wire](Watch&) {
            const std::optional<AppFeature> feature = tryParseAppFeature(wire);
            return feature && isAlphaFeature(*feature);
        });
    }};

inline const Computed<bool> isCallCaptionsAvailableProvider{"isCallCaptionsAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::callCaptions)).available;
}};
inline const Computed<bool> isGamificationAvailableProvider{"isGamificationAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::gamification)).available;
}};
inline const Computed<bool> isMeetingCaptureAvailableProvider{"isMeetingCaptureAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::meetingCapture)).available;
}};
inline const Computed<bool> isGraphViewAvailableProvider{"isGraphViewAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::knowledgeGraphView)).available;
}};
inline const Computed<bool> isMeetingStartCardAvailableProvider{"isMeetingStartCardAvailableProvider", [](Watch& w) {
    return w.watch(isMeetingCaptureAvailableProvider)
        && w.watch(featurePolicyDecisionProvider(AppFeature::meetingStartCard)).available;
}};

// Turns true kFeatureGateDeadlineMs after each sign-in or account switch;
// false again when the user changes. Runs on Scheduler, so FakeClock drives it.
class FeatureGateDeadline final : public StateNotifier<bool>
{
public:
    explicit FeatureGateDeadline(StateContainer& container);
    ~FeatureGateDeadline() override;

protected:
    void onDispose() override;

private:
    void onUser(const std::optional<QString>& userId);

    std::optional<std::optional<QString>> _previous;
    TimerHandle _timer;
    QMetaObject::Connection _watch;
};

inline const Provider<FeatureGateDeadline> featureGateDeadlineProvider{
    "featureGateDeadlineProvider", [](StateContainer& c) { return std::make_unique<FeatureGateDeadline>(c); }};

struct FeatureGateInputs
{
    bool deadlinePassed = false;
    std::optional<BuildChannel> lastKnownChannel;
    std::optional<BuildChannel> workspaceChannel;
    WorkspaceSnapshot snapshot;
};

// Whether gated routes may be judged. Past the deadline the gates settle even
// when no channel is known at all: the channel in effect is then the lowest,
// production, and skeletons must not show forever.
bool featureGateSettled(const FeatureGateInputs& inputs);

inline const Computed<bool> featureGateSettledProvider{"featureGateSettledProvider", [](Watch& w) {
    FeatureGateInputs inputs;
    inputs.deadlinePassed = w.watch(featureGateDeadlineProvider);
    inputs.lastKnownChannel = w.watch(lastKnownBuildChannelProvider);
    inputs.workspaceChannel = w.watch(workspaceBuildChannelProvider);
    inputs.snapshot = w.watch(workspaceSourceProvider);
    return featureGateSettled(inputs);
}};

// True once the gates have settled for the signed-in user (or nobody is
// signed in), and then for as long as that user stays signed in, even if an
// input goes stale again: what navigation shows is decided once per sign-in.
class FeatureGatesDecided final : public StateNotifier<bool>
{
public:
    explicit FeatureGatesDecided(StateContainer& container);

protected:
    void onDispose() override;

private:
    void recompute();

    StateContainer& _container;
    std::optional<QString> _settledFor; // the user, empty for nobody
    std::vector<QMetaObject::Connection> _watches;
};

inline const Provider<FeatureGatesDecided> featureGatesDecidedProvider{
    "featureGatesDecidedProvider", [](StateContainer& c) { return std::make_unique<FeatureGatesDecided>(c); }};

// Whether navigation shows a section (keyed by wire name): its visibility
// once the gates are decided; before, only sections no gate can hide.
bool isNeverGatedFeature(const QString& wire);
inline const FamilyProvider<ComputedNotifier<bool>, QString> isFeatureShownProvider{
    "isFeatureShownProvider", [](StateContainer& c, const QString& wire) {
        return ComputedNotifier<bool>::create(c, [wire](Watch& w) {
            return w.watch(featureGatesDecidedProvider) ? w.watch(isFeatureVisibleProvider(wire))
                                                        : isNeverGatedFeature(wire);
        });
    }};

} // namespace tolvik
