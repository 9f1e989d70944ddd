#pragma once

#include "core/features/build_channel.h"
#include "providers/features/build_channel_remote.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class Preferences;
class StateContainer;
class WorkspaceSource;

// The build channel in effect for the active workspace. Restores
// "build_channel" at once so the first frames use the last known channel,
// then follows the active workspace's channel (the first one is always
// stored), and changes it optimistically from the settings.
class BuildChannelNotifier final : public StateNotifier<BuildChannel>
{
public:
    static QString prefsKey() { return QStringLiteral("build_channel"); }

    BuildChannelNotifier(StateContainer& container, Preferences& prefs, std::shared_ptr<BuildChannelRemote> remote);
    ~BuildChannelNotifier() override;

    // Shows the channel at once, then sends it; on refusal puts the previous
    // channel back in the state, the preference and the teams list. False
    // (and nothing changed) without an active workspace.
    [[nodiscard]] QCoro::Task<bool> setChannel(BuildChannel channel);

protected:
    void onDispose() override;

private:
    struct LocalChange
    {
        Instant at;
        QString workspaceId;
    };

    void restoreLastKnown();
    void onWorkspaceValue(std::optional<BuildChannel> value);
    bool isOlderThanLocalChange(BuildChannel value) const;
    void apply(BuildChannel channel, bool force = false);

    StateContainer& _container;
    Preferences& _prefs;
    std::shared_ptr<BuildChannelRemote> _remote;
    bool _applied = false;
    std::optional<LocalChange> _localChange;
    QMetaObject::Connection _workspaceWatch;
    AliveToken _alive;
};

} // namespace tolvik
