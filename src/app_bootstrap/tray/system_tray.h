#pragma once

#include "app_bootstrap/tray/menu_bar_item.h"
#include "services/desktop_tracker/tracker_labels.h"
#include "utils/async/alive_token.h"
#include "utils/async/serial_queue.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class HostChannels;
class MeetingCaptureService;

enum class TrayAction {
    openMeeting,
    openNotepad,
    changeWorkspace,
    openApp,
    openWendo,
    stopRecording,
    stopForEveryone,
    neverRecord,
    recordMeeting,
    pickHeld,
    recordScreen,
    recordScreenAudio,
    stopScreen,
    toggleScreenAudio,
    quit,
};

// One row as the menu logic describes it; an empty label is a separator, no action is disabled.
struct TrayEntry
{
    QString label;
    std::optional<TrayAction> action;
    std::optional<QString> value; // the recording id of changeWorkspace and pickHeld
    std::optional<bool> checked;
    bool operator==(const TrayEntry&) const = default;
    QString text() const { return label.isEmpty() ? QStringLiteral("---") : label; }
};

// The live recording as the menu shows it.
struct TrayRecording
{
    QString recordingId;
    QString title;
    QString clock; // empty before the recording connected
    bool workspacePicked = true;
    bool problem = false;
    bool hasRoom = false;
    bool hasNotes = false;
    bool hasSession = false;
    QString kind = QStringLiteral("call");
};

struct TrayHeldRecording
{
    QString recordingId;
    QString appName;
};

enum class TrayScreenState { idle, recording, paused, error };

struct TrayMenuState
{
    std::optional<TrayRecording> capture;
    std::optional<QString> neverRecordApp;
    std::optional<QString> workspaceName;
    bool meetingsAvailable = false;
    std::vector<TrayHeldRecording> held;
    TrayScreenState screenState = TrayScreenState::idle;
    bool screenAudio = false;
};

std::vector<TrayEntry> trayMenuEntries(const TrayMenuState& state);
// The tray's drawn icons: the template stopwatch, with the tracker's dot for `tracking` and
// `needsYou` (in the label colour of the brightness), and the recording waves (success colour).
QImage trayDotImage(TrackerDot dot, bool dark);
QImage trayWavesImage(bool dark);
// Minutes and seconds under an hour, hours, minutes and seconds from an hour.
QString trayCaptureClock(qint64 seconds);

// The application's tray: the tracker's status row, the meeting-recording rows, opening the app
// and the assistant, screen recording and quitting; the icon with the tracker's dot or the
// recording waves, the recording clock as its title. Every change goes through one serial chain,
// so rebuilds, relabels and icon changes never overlap and keep their order. One per process.
class SystemTray final : public QObject
{
    Q_OBJECT

public:
    // The template icon, drawn here (a stopwatch) and known by its asset name.
    static constexpr const char* kTemplateIcon = "assets/images/tray_icon_template.png";
    static constexpr qint64 kRelabelMs = 15'000;

    struct Parts
    {
        HostChannels* channels = nullptr; // required: the item and the quit confirmation
        const Clock* clock = nullptr;     // required
        Scheduler* scheduler = nullptr;   // required
        std::function<void()> showMainWindow;
        std::function<void()> openTrackerWindow;
        std::function<void()> openWendo;
        std::function<void()> destroyMainWindow;
        std::function<bool()> mainWindowFocused;
        // The signed-in account's meeting recorder; none while signed out.
        std::function<MeetingCaptureService*()> capture;
        // Opens a document beside the chat through the root navigator, when it is mounted.
        std::function<void(const QString& documentId)> openDocument;
        // The name of one of the account's workspaces, as its capture notices look it up.
        std::function<std::optional<QString>(const QString& workspaceId)> workspaceName;
        QString iconFolder; // where the dot icons are written; empty: the temporary folder
        std::function<bool()> dark; // the system's brightness; unset: light
    };

    explicit SystemTray(Parts parts, QObject* parent = nullptr);
    ~SystemTray() override;

    // A full rebuild (the item made on first use); the wait of the queued work.
    [[nodiscard]] QCoro::Task<void> initSystemTray();
    // The tracker's summary, none while the tracker is not supported.
    void updateTrackerTray(std::optional<TrackerSummary> summary);
    // Asks, then leaves and ends the app through `destroyMainWindow`.
    [[nodiscard]] QCoro::Task<void> quitFromTray();
    // The tray's part of quitting, unasked and once: no more tray work, the quit hook, the queued
    // work waited for, the item removed. The app's shutdown runs it whichever way the app ends.
    [[nodiscard]] QCoro::Task<void> leave();

    // Run before the tray goes away on quit (the tracker's orderly stop); its failure is ignored.
    std::function<QCoro::Task<void>()> trayQuitHook;
    // Whether to quit; by default asks "tolvik/quit_control" (a failure counts as yes).
    std::function<QCoro::Task<bool>()> confirmTrayQuit;

    bool quitting() const { return _quitting; }
    // The work queued so far has ended.
    [[nodiscard]] QCoro::Task<void> settled();
    MenuBarItem* item() const { return _tray.get(); }

private:
    [[nodiscard]] QCoro::Task<void> serially(std::function<QCoro::Task<void>()> work);
    [[nodiscard]] QCoro::Task<void> ensureTray();
    [[nodiscard]] QCoro::Task<void> rebuild();
    [[nodiscard]] QCoro::Task<void> relabel();
    [[nodiscard]] QCoro::Task<void> showDot();
    [[nodiscard]] QCoro::Task<void> recordingUpdate();
    [[nodiscard]] QCoro::Task<bool> confirmQuit();
    QString trackerRowText() const;
    TrayMenuState menuState() const;
    std::function<QCoro::Task<void>()> handlerOf(const TrayEntry& entry);
    void watchRecording();
    std::optional<QString> dotIconFile(TrackerDot dot);
    std::optional<QByteArray> wavesPng();

    Parts _parts;
    std::unique_ptr<MenuBarItem> _tray;
    SerialQueue _trayWork;
    std::optional<TrackerSummary> _summary;
    TrackerDot _shownDot = TrackerDot::none;
    QHash<int, QString> _dotIcons;
    bool _trackerRowShown = false;
    std::optional<QString> _lastRowLabel;
    TimerHandle _relabelTimer;
    TimerHandle _recordingTimer;
    QMetaObject::Connection _recordingWatch;
    QMetaObject::Connection _heldWatch;
    MeetingCaptureService* _watched = nullptr;
    bool _recordingIconShown = false;
    std::optional<QByteArray> _wavesPng;
    bool _quitting = false;
    bool _confirming = false;
    bool _toldNoTray = false;
    AliveToken _alive;
};

} // namespace tolvik
