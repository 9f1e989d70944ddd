#pragma once

// The feature policy's inputs and answers for one window.

#include "core/features/feature_policy.h"
#include "core/features/workspace_team.h"
#include "core/routing/app_redirect.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// Gated routes are judged at most this long after a sign-in even when the
// workspace's channel, the synced preferences or the teams list are late.
inline constexpr qint64 kFeatureGateDeadlineMs = 5000;

// Which remote the build channel notifier sends changes through (by default the backend with the
// window's account's token; tests install their own). nullptr restores the default.
void installBuildChannelRemote(std::shared_ptr<BuildChannelRemote> remote);
std::shared_ptr<BuildChannelRemote> installedBuildChannelRemote();

extern const Provider<BuildChannelNotifier> buildChannelProvider;

// "build_channel" as stored, re-read when the signed-in user changes; none
// while nobody is signed in.
std::optional<BuildChannel> lastKnownBuildChannelFor(const std::optional<QString>& userId);
extern const Computed<std::optional<BuildChannel>> lastKnownBuildChannelProvider;

extern const Computed<WorkspaceModuleState> workspaceModuleStateProvider;

extern const Computed<WorkspaceModuleSet> anyWorkspaceModulesProvider;

extern const Computed<FeaturePolicyContext> featurePolicyContextProvider;

// One decision per feature; any-workspace features see every workspace's modules.
extern const FamilyProvider<ComputedNotifier<FeaturePolicyDecision>, AppFeature> featurePolicyDecisionProvider;

// Keyed by wire name; a text that names no feature is visible.
extern const FamilyProvider<ComputedNotifier<bool>, QString> isFeatureVisibleProvider;

// Keyed by wire name; a text that names no feature is not alpha.
extern const FamilyProvider<ComputedNotifier<bool>, QString> isAlphaFeatureProvider;

extern const Computed<bool> isCallCaptionsAvailableProvider;
extern const Computed<bool> isGamificationAvailableProvider;
extern const Computed<bool> isMeetingCaptureAvailableProvider;
extern const Computed<bool> isGraphViewAvailableProvider;
extern const Computed<bool> isMeetingStartCardAvailableProvider;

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

extern const Provider<FeatureGateDeadline> featureGateDeadlineProvider;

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

extern const Computed<bool> featureGateSettledProvider;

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

extern const Provider<FeatureGatesDecided> featureGatesDecidedProvider;

// Whether navigation shows a section (keyed by wire name): its visibility
// once the gates are decided; before, only sections no gate can hide.
bool isNeverGatedFeature(const QString& wire);
extern const FamilyProvider<ComputedNotifier<bool>, QString> isFeatureShownProvider;

// The window's gates as its router's redirect reads them: a route of a module switched off in the
// active workspace, or of a feature its build channel does not offer, leads to "/tasks" with the
// notice that says why, once the gates have settled. Reads the window's state at each call; with
// the state gone nothing is blocked.
class WindowRouteGates final : public RouteGatePolicy
{
public:
    explicit WindowRouteGates(StateContainer& state);

    bool isGatedRoute(const QString& path) const override;
    bool gatesSettled() const override;
    bool isBlocked(const QString& path) const override;
    std::optional<QString> blockedNotice(const QString& path) const override;

private:
    std::optional<FeaturePolicyContext> context() const;

    QPointer<StateContainer> _state;
};

} // namespace tolvik
