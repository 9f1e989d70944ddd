#include "providers/features/build_channel_notifier.h"

#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

namespace tolvik {

BuildChannelNotifier::BuildChannelNotifier(StateContainer& container, Preferences& prefs,
                                           std::shared_ptr<BuildChannelRemote> remote)
    : StateNotifier(BuildChannel::production), _container(container), _prefs(prefs), _remote(std::move(remote))
{
    restoreLastKnown();
    auto& workspaceChannel = _container.read(workspaceBuildChannelProvider);
    _workspaceWatch = listen(
        workspaceChannel, this, [this](const std::optional<BuildChannel>& value) { onWorkspaceValue(value); }, true);
}

BuildChannelNotifier::~BuildChannelNotifier()
{
    _alive.invalidate();
}

void BuildChannelNotifier::onDispose()
{
    _alive.invalidate();
    QObject::disconnect(_workspaceWatch);
}

void BuildChannelNotifier::restoreLastKnown()
{
    const std::optional<QString> stored = _prefs.getString(prefsKey());
    if (!stored || _applied)
        return;
    if (const auto channel = tryParseBuildChannel(*stored))
        setState(*channel);
}

void BuildChannelNotifier::onWorkspaceValue(std::optional<BuildChannel> value)
{
    if (!value || isDisposed())
        return;
    if (isOlderThanLocalChange(*value)) {
        // A list fetched before our change was saved: keep ours, and correct the list.
        _container.read(workspaceSourceProvider).updateTeamBuildChannel(_localChange->workspaceId, buildChannelName(state()));
        return;
    }
    const bool first = !_applied;
    _applied = true;
    apply(*value, first);
}

bool BuildChannelNotifier::isOlderThanLocalChange(BuildChannel value) const
{
    if (!_localChange || value == state())
        return false;
    const WorkspaceSnapshot& snapshot = _container.read(workspaceSourceProvider).state();
    if (snapshot.activeWorkspaceId != _localChange->workspaceId)
        return false;
    return !snapshot.teamsSyncedAt || *snapshot.teamsSyncedAt < _localChange->at;
}

void BuildChannelNotifier::apply(BuildChannel channel, bool force)
{
    if (isDisposed())
        return;
    const bool differed = channel != state();
    if (differed)
        setState(channel);
    if (differed || force)
        _prefs.setString(prefsKey(), buildChannelName(channel));
}

QCoro::Task<bool> BuildChannelNotifier::setChannel(BuildChannel channel)
{
    if (isDisposed())
        co_return false;
    const std::optional<QString> workspaceId = _container.read(workspaceSourceProvider).state().activeWorkspaceId;
    if (!workspaceId)
        co_return false;
    const QString teamId = *workspaceId;
    const BuildChannel previous = state();
    _localChange = LocalChange{Clock::instance().now(), teamId};
    // The state first: the list update below then carries the same channel
    // and is not mistaken for a stale one.
    apply(channel);
    _container.read(workspaceSourceProvider).updateTeamBuildChannel(teamId, buildChannelName(channel));

    std::shared_ptr<BuildChannelRemote> remote = _remote;
    const AliveGuard alive = _alive.guard();
    bool accepted = false;
    if (remote) {
        auto sending = remote->setBuildChannel(teamId, buildChannelName(channel));
        accepted = co_await std::move(sending);
    }
    if (!alive)
        co_return accepted;
    if (!accepted) {
        _localChange.reset();
        _container.read(workspaceSourceProvider).updateTeamBuildChannel(teamId, buildChannelName(previous));
        apply(previous);
    }
    co_return accepted;
}

} // namespace tolvik
