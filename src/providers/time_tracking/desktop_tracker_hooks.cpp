// The settings panel's coding-agent connection, kept apart from the tracker's other commands.
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "services/desktop_tracker/claude_code_hooks.h"
#include "utils/json/json.h"

namespace tolvik {

void DesktopTrackerNotifier::editClaudeCode(bool connect)
{
    if (state().claudeCodeBusy)
        return;
    DesktopTrackerState busy = state();
    busy.claudeCodeBusy = true;
    busy.claudeCodeError.reset();
    setState(busy);
    const std::optional<QString> failure =
        _deps.device ? tolvik::editClaudeCode(ClaudeCodeSettingsFile(_deps.claudeCodeHome), trackerHookToken(*_deps.device), connect)
                     : std::optional<QString>(QStringLiteral("Couldn't change Claude Code's settings."));
    if (!failure) {
        // A run seen only as a process ends; the run reads "agentHooks" again at its next start.
        if (connect && _run && _run->engine())
            _run->engine()->hooksConnected(clock().now());
        Json settings = _synced.value(QStringLiteral("time-tracker.settings"));
        if (!settings.is_object())
            settings = Json::object();
        settings["agentHooks"] = connect;
        _synced.set(QStringLiteral("time-tracker.settings"), settings);
    }
    DesktopTrackerState done = state();
    done.claudeCodeBusy = false;
    done.claudeCodeError = failure;
    if (!failure)
        done.claudeCodeConnected = connect;
    setState(done);
}

} // namespace tolvik
