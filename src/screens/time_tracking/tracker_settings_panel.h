#pragma once

#include "models/time_tracking/tracker_records.h"
#include "utils/json/json.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class NeverTrackRules;
class SettingsSwitchRow;
class SettingsText;
class StateContainer;

// What the panel shows, read from the window's holders at each rebuild.
struct TrackerSettingsInputs
{
    bool allowed = false;
    Json settings = Json::object(); // "time-tracker.settings"
    std::vector<TrackerSession> sessions;
    bool claudeCodeConnected = false;
    bool claudeCodeBusy = false;
    std::optional<QString> claudeCodeError;
    std::optional<QString> forgetProblem;

    // Only the value true turns tracking on; the pill is on unless "pill" is false.
    bool trackOn() const { return settings.is_object() && settings.value("track", Json()) == Json(true); }
    bool pillOn() const { return !(settings.is_object() && settings.value("pill", Json()) == Json(false)); }
};

// "Tracking on <device> since <hh:mm>" for each computer the server lists, in its order.
QStringList trackerSessionLines(const std::vector<TrackerSession>& sessions);
// The settings with the changes laid over them (other keys kept).
Json trackerSettingsWith(const Json& settings, const Json& changes);

// The never-track rules of the settings panel: the synced "time-tracker.rules", written at each edit,
// with "Not saved. Change it again to retry." while the store says its last write was refused.
class NeverTrackEditor : public QWidget
{
    Q_OBJECT

public:
    explicit NeverTrackEditor(StateContainer& state, QWidget* parent = nullptr);
    NeverTrackRules* rules() const { return _rules; }

private:
    void rebuild();

    QPointer<StateContainer> _state;
    QVBoxLayout* _column = nullptr;
    NeverTrackRules* _rules = nullptr;
    std::optional<bool> _refusedShown;
};

// The "Time Tracker" panel of the settings: tracking, the pill, the tracker's shortcut, the
// never-track rules, the coding agent and what leaves this computer; empty when not allowed.
class TrackerSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::function<void()> openTracker; // the tracker window
    };

    explicit TrackerSettingsPanel(StateContainer& state, Options options = {}, QWidget* parent = nullptr);

    TrackerSettingsInputs inputs() const;
    SettingsSwitchRow* trackSwitch() const { return _track; }
    SettingsSwitchRow* pillSwitch() const { return _pill; }
    AppButton* openButton() const { return _open; }
    AppButton* claudeCodeButton() const { return _claude; }
    QStringList computerLines() const;
    // The line under the never-track rules saying forgotten titles could not be written; none when hidden.
    QString forgetProblemText() const;
    bool isEmpty() const { return !_track; }
    void rebuild();

private:
    void build();
    void bind(const TrackerSettingsInputs& now);
    void writeSettings(const Json& changes);

    QPointer<StateContainer> _state;
    Options _options;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    SettingsSwitchRow* _track = nullptr;
    SettingsSwitchRow* _pill = nullptr;
    AppButton* _open = nullptr;
    AppButton* _claude = nullptr;
    QWidget* _computers = nullptr;
    SettingsText* _forgetProblem = nullptr;
    QVBoxLayout* _agentColumn = nullptr;
    QWidget* _agentRow = nullptr;
    std::optional<QStringList> _computerLines;
    std::optional<std::tuple<bool, bool, std::optional<QString>>> _agentShown;
    bool _rebuildQueued = false;
};

// The settings section that holds the panel, its end kept above the floating composer.
class TimeTrackerSection : public QScrollArea
{
    Q_OBJECT

public:
    explicit TimeTrackerSection(StateContainer& state, TrackerSettingsPanel::Options options = {}, QWidget* parent = nullptr);
    TrackerSettingsPanel* panel() const { return _panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TrackerSettingsPanel* _panel = nullptr;
};

} // namespace tolvik
