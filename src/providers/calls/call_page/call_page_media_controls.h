#pragma once

#include "core/calls/call_device_picker.h"
#include "core/calls/call_permissions.h"
#include "models/calls/call_media.h"
#include "services/calls/call_device_prefs.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallMediaEngine;
class CallPageState;
class CallPageSteps;

inline constexpr const char* kNoiseCancellationPref = "calls.noise-cancellation";
inline constexpr const char* kBackgroundBlurPref = "calls.background-blur";
inline constexpr const char* kLocalParticipantId = "@local";

// A snack bar the controls ask for; the error tone paints it in the error colour.
struct CallMediaSnack
{
    QString message;
    QString actionLabel;
    std::function<void()> action;
    // Stays until dismissed.
    bool persistent = false;
    // 0: the host's default time.
    qint64 durationMs = 0;
    bool errorTone = false;
};

// Where the system settings open.
enum class CallSettingsPane { application, screenCapture };

// What the media controls ask of the account, the window and the engine. Every port may be empty:
// an empty question answers granted, an empty store keeps nothing, an empty share port refuses.
struct CallPageMediaDeps
{
    // The capture permission for a call (microphone and camera share it).
    std::function<QCoro::Task<CallCapturePermission>()> capturePermission;
    // Records the mute on the backend for a canonical call id; failures are ignored.
    std::function<QCoro::Task<void>(QString callId, bool muted)> recordMute;

    // The signed-in user's device choices, and a change of them.
    std::function<QCoro::Task<CallDevicePrefs>()> loadDevicePrefs;
    std::function<QCoro::Task<void>(std::function<CallDevicePrefs(CallDevicePrefs)> change)> updateDevicePrefs;

    // The synced preferences' boolean values.
    std::function<std::optional<bool>(const QString& key)> readPreference;
    std::function<void(const QString& key, bool value)> writePreference;
    // Whether the call's engine found the host's own noise suppression and background blur
    // (empty: no switch shows).
    std::function<bool(const CallMediaEngine& engine)> noiseCancellationSupported;
    std::function<bool(const CallMediaEngine& engine)> backgroundBlurSupported;

    // Screen sharing through the engine and the window's picker.
    std::function<QCoro::Task<bool>(CallMediaEngine& engine)> requestScreenCapturePermission;
    std::function<QCoro::Task<QList<ScreenShareSource>>(CallMediaEngine& engine)> screenShareSources;
    // The picker over the stage; none when cancelled or when there is no window to show it in.
    std::function<QCoro::Task<std::optional<ScreenShareSource>>(QList<ScreenShareSource> sources)>
        showScreenSharePicker;
    std::function<QCoro::Task<bool>(CallMediaEngine& engine, ScreenShareSource source)> startScreenShare;
    std::function<QCoro::Task<void>(CallMediaEngine& engine)> stopScreenShare;

    // A snack bar above the page; false when no host is there to show it.
    std::function<bool(const CallMediaSnack& snack)> showSnack;
    std::function<void(CallSettingsPane pane)> openSettings;
};

// What the controls add to the page: the listed devices, the switches under way and the pin.
struct CallMediaControlsRecord
{
    QList<CallMediaDevice> microphones;
    QList<CallMediaDevice> speakers;
    QList<CallMediaDevice> cameras;
    QString microphoneId;
    QString speakerId;
    QString cameraId;
    // A microphone or camera permission question runs (one for both).
    bool askingPermission = false;
    std::optional<CallDeviceKind> switchingDevice;
    bool screenShareBusy = false;
    // A participant id or "@local".
    std::optional<QString> pinnedId;
    std::optional<QString> autoStagedId;
};

// The call page's own media: microphone, camera, screen share, devices, effects and the pin. Every
// control does nothing without an engine; mute, video and sharing are mirrored into the registry
// for a page rebuilt for the same call. Failures are told as call toasts or snack bars.
class CallPageMediaControls
{
public:
    static inline const QString kCameraFailedText = QStringLiteral("Couldn't start the camera. Please try again.");
    static inline const QString kNoCameraText = QStringLiteral("No camera found. Please connect a camera and try again.");
    static inline const QString kScreenShareFailedText = QStringLiteral(
        "Screen sharing needs permission to record the screen. Allow Tolvik to share your screen when this "
        "computer asks, then try again.");
    static constexpr qint64 kScreenShareSnackMs = 8000;

    CallPageMediaControls(CallPageState& page, CallPageSteps& steps, CallPageMediaDeps deps);
    ~CallPageMediaControls();
    CallPageMediaControls(const CallPageMediaControls&) = delete;
    CallPageMediaControls& operator=(const CallPageMediaControls&) = delete;

    const CallMediaControlsRecord& record() const { return _r; }
    // The page is going: from now on nothing is told or shown, even by work that ends as the call
    // is left (a share still starting fails then, while the window may be half destroyed).
    void dispose() { _disposed = true; }

    void toggleMute();
    void toggleVideo();
    void toggleScreenShare();
    // The engine reports the local share ended (or dropped on a rejoin).
    void onScreenCaptureEnded();
    void setLocalScreenSharing(bool sharing);

    [[nodiscard]] QCoro::Task<void> loadCallDevices();
    // The dock's device choice; opening a picker reloads the devices first.
    void selectDevice(CallDeviceKind kind, const QString& deviceId);

    void setNoiseCancellation(bool on);
    void setBackgroundBlur(bool on);
    bool noiseCancellation() const;
    bool backgroundBlur() const;

    // Pinning the pinned person unpins; an id that is neither "@local" nor in the roster does nothing.
    void pinParticipant(const QString& id);

    // What the dock and its pickers are built from.
    CallDeviceLists deviceLists() const;
    DevicePickerModel pickerModel(CallDeviceKind kind);
    // The camera did not start (missing: this computer has none): traced, shown off, and told.
    void reportCameraFailed(bool missing);

private:
    [[nodiscard]] QCoro::Task<void> unmuteWithPermission();
    [[nodiscard]] QCoro::Task<void> turnCameraOnWithPermission();
    [[nodiscard]] QCoro::Task<CallCapturePermission> askCapturePermission();
    [[nodiscard]] QCoro::Task<bool> grantedCapture(QString kind, QString purpose);
    void applyMuted(bool muted);
    void applyVideoOff(bool off);
    [[nodiscard]] QCoro::Task<void> startCameraOrFallBack(std::shared_ptr<CallMediaEngine> engine);
    void setLocalVideoOff(bool off);
    void reportCapturePermission(CallCapturePermission answer, const QString& kind, const QString& purpose);
    [[nodiscard]] QCoro::Task<void> startScreenShare();
    [[nodiscard]] QCoro::Task<std::optional<ScreenShareSource>> pickScreenShareSource(
        std::shared_ptr<CallMediaEngine> engine);
    [[nodiscard]] QCoro::Task<void> endScreenShare();
    void reportScreenShareFailed();
    [[nodiscard]] QCoro::Task<QString> useSavedDevice(std::shared_ptr<CallMediaEngine> engine,
                                                      std::optional<QString> savedId, QList<CallMediaDevice> devices);
    [[nodiscard]] QCoro::Task<void> applyDevice(CallDeviceKind kind, QString deviceId);
    void clearSwitchingDevice(CallDeviceKind kind);

    std::shared_ptr<CallMediaEngine> engine() const;
    bool shown() const;
    void changed();
    void followEngine();
    void onMediaEvent(const CallMediaEvent& event);
    bool readFlag(const char* key, bool fallback) const;

    CallPageState& _page;
    CallPageSteps& _steps;
    CallPageMediaDeps _deps;
    CallMediaControlsRecord _r;
    CallMediaEngine* _followed = nullptr;
    QMetaObject::Connection _pageChanges;
    QMetaObject::Connection _engineEvents;
    AliveToken _alive;
    bool _disposed = false;
};

} // namespace tolvik
