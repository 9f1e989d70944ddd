#include "providers/features/feature_gate_providers.h"

#include "core/features/route_gates.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <mutex>

namespace tolvik {

namespace {

struct BuildChannelRemoteSlot
{
    std::mutex lock;
    std::shared_ptr<BuildChannelRemote> remote;
};

BuildChannelRemoteSlot& buildChannelRemoteSlot()
{
    static BuildChannelRemoteSlot slot;
    return slot;
}

} // namespace

void installBuildChannelRemote(std::shared_ptr<BuildChannelRemote> remote)
{
    BuildChannelRemoteSlot& slot = buildChannelRemoteSlot();
    std::lock_guard guard(slot.lock);
    slot.remote = std::move(remote);
}

std::shared_ptr<BuildChannelRemote> installedBuildChannelRemote()
{
    BuildChannelRemoteSlot& slot = buildChannelRemoteSlot();
    std::lock_guard guard(slot.lock);
    return slot.remote;
}

std::optional<BuildChannel> lastKnownBuildChannelFor(const std::optional<QString>& userId)
{
    if (!userId)
        return std::nullopt;
    const std::optional<QString> stored = Preferences::instance().getString(BuildChannelNotifier::prefsKey());
    return stored ? tryParseBuildChannel(*stored) : std::nullopt;
}

FeatureGateDeadline::FeatureGateDeadline(StateContainer& container) : StateNotifier(false)
{
    _watch = listen(
        container.read(signedInUserIdProvider), this, [this](const std::optional<QString>& id) { onUser(id); }, true);
}

FeatureGateDeadline::~FeatureGateDeadline()
{
    _timer.cancel();
}

void FeatureGateDeadline::onDispose()
{
    _timer.cancel();
    QObject::disconnect(_watch);
}

void FeatureGateDeadline::onUser(const std::optional<QString>& userId)
{
    _timer.cancel();
    if (isDisposed())
        return;
    if (!_previous || *_previous != userId)
        setState(false);
    _previous = userId;
    if (!userId)
        return;
    QPointer<FeatureGateDeadline> self(this);
    _timer = Scheduler::instance().singleShot(kFeatureGateDeadlineMs, [self] {
        if (self && !self->isDisposed())
            self->setState(true);
    });
}

FeatureGatesDecided::FeatureGatesDecided(StateContainer& container) : StateNotifier(false), _container(container)
{
    for (StateNotifierBase* input : std::initializer_list<StateNotifierBase*>{
             &container.read(featureGateSettledProvider), &container.read(signedInUserIdProvider)})
        _watches.push_back(QObject::connect(input, &StateNotifierBase::changed, this, [this] { recompute(); }));
    recompute();
}

void FeatureGatesDecided::onDispose()
{
    for (const QMetaObject::Connection& watch : _watches)
        QObject::disconnect(watch);
    _watches.clear();
}

void FeatureGatesDecided::recompute()
{
    if (isDisposed())
        return;
    const QString user = _container.read(signedInUserIdProvider).state().value_or(QString());
    if (_container.read(featureGateSettledProvider).state())
        _settledFor = user;
    setState(_settledFor && *_settledFor == user);
}

bool isNeverGatedFeature(const QString& wire)
{
    const std::optional<AppFeature> feature = tryParseAppFeature(wire);
    return !feature || resolveFeaturePolicy(*feature, FeaturePolicyContext{}).visible;
}

bool featureGateSettled(const FeatureGateInputs& inputs)
{
    const WorkspaceSnapshot& snapshot = inputs.snapshot;
    if (!snapshot.userId)
        return true;
    if (!inputs.workspaceChannel) {
        if (!inputs.deadlinePassed)
            return false;
        if (!inputs.lastKnownChannel)
            qCInfo(logCategory("features.gates")) << "no build channel known after the deadline; gates settle on production";
        return true;
    }
    if (inputs.deadlinePassed)
        return true;
    return snapshot.syncedPrefsUser == snapshot.userId && snapshot.syncedPrefsSynced
        && snapshot.teamsLoadedForUser == snapshot.userId;
}

const Provider<BuildChannelNotifier> buildChannelProvider{"buildChannelProvider", [](StateContainer& c) {
    std::shared_ptr<BuildChannelRemote> remote = installedBuildChannelRemote();
    if (!remote)
        remote = std::make_shared<BackendBuildChannelRemote>(sessionTokensOf(c));
    return std::make_unique<BuildChannelNotifier>(c, Preferences::instance(), std::move(remote));
}};

const Computed<std::optional<BuildChannel>> lastKnownBuildChannelProvider{
    "lastKnownBuildChannelProvider", [](Watch& w) { return lastKnownBuildChannelFor(w.watch(signedInUserIdProvider)); }};

const Computed<WorkspaceModuleState> workspaceModuleStateProvider{"workspaceModuleStateProvider", [](Watch& w) {
    const WorkspaceSnapshot& snapshot = w.watch(workspaceSourceProvider);
    return workspaceModuleStateFor(snapshot.teams, snapshot.activeWorkspaceId);
}};

const Computed<WorkspaceModuleSet> anyWorkspaceModulesProvider{"anyWorkspaceModulesProvider", [](Watch& w) {
    const WorkspaceSnapshot& snapshot = w.watch(workspaceSourceProvider);
    return anyWorkspaceModulesFor(snapshot.teams, snapshot.trackingOn);
}};

const Computed<FeaturePolicyContext> featurePolicyContextProvider{"featurePolicyContextProvider", [](Watch& w) {
    FeaturePolicyContext context;
    context.channel = w.watch(buildChannelProvider);
    context.enabledModules = w.watch(workspaceModuleStateProvider).enabled;
    return context;
}};

const FamilyProvider<ComputedNotifier<FeaturePolicyDecision>, AppFeature> featurePolicyDecisionProvider{
    "featurePolicyDecisionProvider", [](StateContainer& c, const AppFeature& feature) {
        return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
            FeaturePolicyContext context = w.watch(featurePolicyContextProvider);
            if (moduleScopeOf(feature) == ModuleScope::anyWorkspace)
                context = context.withAnyWorkspaceModules(w.watch(anyWorkspaceModulesProvider));
            return resolveFeaturePolicy(feature, context);
        });
    }};

const FamilyProvider<ComputedNotifier<bool>, QString> isFeatureVisibleProvider{
    "isFeatureVisibleProvider", [](StateContainer& c, const QString& wire) {
        return ComputedNotifier<bool>::create(c, [wire](Watch& w) {
            const std::optional<AppFeature> feature = tryParseAppFeature(wire);
            return !feature || w.watch(featurePolicyDecisionProvider(*feature)).visible;
        });
    }};

const FamilyProvider<ComputedNotifier<bool>, QString> isAlphaFeatureProvider{
    "isAlphaFeatureProvider", [](StateContainer& c, const QString& wire) {
        return ComputedNotifier<bool>::create(c, [wire](Watch&) {
            const std::optional<AppFeature> feature = tryParseAppFeature(wire);
            return feature && isAlphaFeature(*feature);
        });
    }};

const Computed<bool> isCallCaptionsAvailableProvider{"isCallCaptionsAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::callCaptions)).available;
}};

const Computed<bool> isGamificationAvailableProvider{"isGamificationAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::gamification)).available;
}};

const Computed<bool> isMeetingCaptureAvailableProvider{"isMeetingCaptureAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::meetingCapture)).available;
}};

const Computed<bool> isGraphViewAvailableProvider{"isGraphViewAvailableProvider", [](Watch& w) {
    return w.watch(featurePolicyDecisionProvider(AppFeature::knowledgeGraphView)).available;
}};

const Computed<bool> isMeetingStartCardAvailableProvider{"isMeetingStartCardAvailableProvider", [](Watch& w) {
    return w.watch(isMeetingCaptureAvailableProvider)
        && w.watch(featurePolicyDecisionProvider(AppFeature::meetingStartCard)).available;
}};

const Provider<FeatureGateDeadline> featureGateDeadlineProvider{
    "featureGateDeadlineProvider", [](StateContainer& c) { return std::make_unique<FeatureGateDeadline>(c); }};

const Computed<bool> featureGateSettledProvider{"featureGateSettledProvider", [](Watch& w) {
    FeatureGateInputs inputs;
    inputs.deadlinePassed = w.watch(featureGateDeadlineProvider);
    inputs.lastKnownChannel = w.watch(lastKnownBuildChannelProvider);
    inputs.workspaceChannel = w.watch(workspaceBuildChannelProvider);
    inputs.snapshot = w.watch(workspaceSourceProvider);
    return featureGateSettled(inputs);
}};

const Provider<FeatureGatesDecided> featureGatesDecidedProvider{
    "featureGatesDecidedProvider", [](StateContainer& c) { return std::make_unique<FeatureGatesDecided>(c); }};

const FamilyProvider<ComputedNotifier<bool>, QString> isFeatureShownProvider{
    "isFeatureShownProvider", [](StateContainer& c, const QString& wire) {
        return ComputedNotifier<bool>::create(c, [wire](Watch& w) {
            return w.watch(featureGatesDecidedProvider) ? w.watch(isFeatureVisibleProvider(wire))
                                                        : isNeverGatedFeature(wire);
        });
    }};

WindowRouteGates::WindowRouteGates(StateContainer& state) : _state(&state) {}

bool WindowRouteGates::isGatedRoute(const QString& path) const
{
    return tolvik::isGatedRoute(path);
}

bool WindowRouteGates::gatesSettled() const
{
    return _state && _state->read(featureGateSettledProvider).state();
}

std::optional<FeaturePolicyContext> WindowRouteGates::context() const
{
    if (!_state)
        return std::nullopt;
    // The time tracker's module counts in any workspace, the others in the active one.
    return _state->read(featurePolicyContextProvider).state().withAnyWorkspaceModules(
        _state->read(anyWorkspaceModulesProvider).state());
}

bool WindowRouteGates::isBlocked(const QString& path) const
{
    const std::optional<FeaturePolicyContext> gates = context();
    return gates && !isRouteOpen(path, *gates);
}

std::optional<QString> WindowRouteGates::blockedNotice(const QString& path) const
{
    const std::optional<FeaturePolicyContext> gates = context();
    return gates ? blockedRouteNotice(path, *gates) : std::nullopt;
}

} // namespace tolvik
