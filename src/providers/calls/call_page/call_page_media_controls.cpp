#include "providers/calls/call_page/call_page_media_controls.h"

#include "core/calls/call_controls_rules.h"
#include "core/calls/call_id.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_client.h"
#include "services/calls/media/call_media_engine.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QStringList>

#include <exception>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(mediaControlsLog, "tolvik.calls.media_controls")

CallMediaDeviceKind mediaKindOf(CallDeviceKind kind)
{
    switch (kind) {
    case CallDeviceKind::camera:
        return CallMediaDeviceKind::camera;
    case CallDeviceKind::microphone:
        return CallMediaDeviceKind::microphone;
    case CallDeviceKind::speaker:
        return CallMediaDeviceKind::speaker;
    }
    return CallMediaDeviceKind::speaker;
}

QList<CallDeviceOption> optionsOf(const QList<CallMediaDevice>& devices)
{
    QList<CallDeviceOption> options;
    options.reserve(devices.size());
    for (const CallMediaDevice& device : devices)
        options.append(CallDeviceOption{device.id, device.label, QString()});
    return options;
}

} // namespace

CallPageMediaControls::CallPageMediaControls(CallPageState& page, CallPageSteps& steps, CallPageMediaDeps deps)
    : _page(page), _steps(steps), _deps(std::move(deps))
{
    // The engine binding attaches the engine in a page change; its events and the first device
    // listing follow from there.
    _pageChanges = QObject::connect(&_page, &CallPageState::changed, &_page, [this] { followEngine(); });
}

CallPageMediaControls::~CallPageMediaControls()
{
    QObject::disconnect(_pageChanges);
    QObject::disconnect(_engineEvents);
}

std::shared_ptr<CallMediaEngine> CallPageMediaControls::engine() const
{
    return _page.engineBinding().engine();
}

bool CallPageMediaControls::shown() const
{
    return !_disposed && _page.isMounted();
}

void CallPageMediaControls::changed()
{
    _page.update([](CallPageRecord&) {});
}

void CallPageMediaControls::followEngine()
{
    const std::shared_ptr<CallMediaEngine> current = engine();
    if (current.get() == _followed)
        return;
    QObject::disconnect(_engineEvents);
    _followed = current.get();
    if (!current)
        return;
    _engineEvents = QObject::connect(current.get(), &CallMediaEngine::mediaEvent, &_page,
                                     [this](const CallMediaEvent& event) { onMediaEvent(event); });
    spawn(loadCallDevices(), "call page devices after the join");
}

void CallPageMediaControls::onMediaEvent(const CallMediaEvent& event)
{
    if (!shown())
        return;
    if (std::holds_alternative<CallDevicesChanged>(event))
        spawn(loadCallDevices(), "call page devices changed");
    else if (const auto* camera = std::get_if<CallLocalCameraFailed>(&event))
        reportCameraFailed(camera->missing);
    else if (std::holds_alternative<CallLocalScreenShareStarted>(event))
        setLocalScreenSharing(true);
    else if (std::holds_alternative<CallLocalScreenShareEnded>(event)
             || std::holds_alternative<CallScreenShareDroppedOnRejoin>(event))
        onScreenCaptureEnded();
}

bool CallPageMediaControls::readFlag(const char* key, bool fallback) const
{
    if (!_deps.readPreference)
        return fallback;
    return _deps.readPreference(QString::fromLatin1(key)).value_or(fallback);
}

// ---------------------------------------------------------------- permission

QCoro::Task<CallCapturePermission> CallPageMediaControls::askCapturePermission()
{
    if (!_deps.capturePermission)
        co_return CallCapturePermission::granted;
    auto asking = _deps.capturePermission();
    co_return co_await std::move(asking);
}

void CallPageMediaControls::reportCapturePermission(CallCapturePermission answer, const QString& kind,
                                                    const QString& purpose)
{
    if (!shown() || !_deps.showSnack)
        return;
    CallMediaSnack snack;
    if (answer == CallCapturePermission::permanentlyDenied) {
        snack.message = kind + QStringLiteral(" access is off. Turn it on in system settings to ") + purpose
            + QLatin1Char('.');
        snack.actionLabel = QStringLiteral("Settings");
        snack.action = [open = _deps.openSettings] {
            if (open)
                open(CallSettingsPane::application);
        };
        snack.persistent = true;
    } else {
        snack.message = kind + QStringLiteral(" access is needed to ") + purpose + QLatin1Char('.');
    }
    _deps.showSnack(snack);
}

// ---------------------------------------------------------------- microphone

void CallPageMediaControls::toggleMute()
{
    if (!engine())
        return;
    if (_page.record().muted)
        spawn(unmuteWithPermission(), "call page unmute");
    else
        applyMuted(true);
}

QCoro::Task<void> CallPageMediaControls::unmuteWithPermission()
{
    auto asking = grantedCapture(QStringLiteral("Microphone"), QStringLiteral("be heard"));
    if (co_await std::move(asking))
        applyMuted(false);
}

// One question for microphone and camera at a time; true when it was granted and the page, still
// there and shown with its engine, may go on. A refusal is told here.
QCoro::Task<bool> CallPageMediaControls::grantedCapture(QString kind, QString purpose)
{
    if (_r.askingPermission)
        co_return false;
    _r.askingPermission = true;
    changed();
    const AliveGuard alive = _alive.guard();
    std::optional<CallCapturePermission> answer;
    try {
        answer = co_await askCapturePermission();
    } catch (const std::exception&) {
        logCaughtFailure(mediaControlsLog(), "asking the capture permission");
    }
    if (!alive)
        co_return false;
    _r.askingPermission = false;
    changed();
    if (!answer || !shown() || !engine())
        co_return false;
    if (*answer == CallCapturePermission::granted)
        co_return true;
    reportCapturePermission(*answer, kind, purpose);
    co_return false;
}

void CallPageMediaControls::applyMuted(bool muted)
{
    _page.update([muted](CallPageRecord& r) { r.muted = muted; });
    const QString sessionId = _page.record().sessionId;
    if (const auto current = engine()) {
        // Not awaited: the page shows the new state before the engine confirms it.
        auto applying = [](std::shared_ptr<CallMediaEngine> engine, bool on) -> QCoro::Task<void> {
            co_await engine->setMicrophoneOn(on);
        };
        spawn(applying(current, !muted), "call page microphone");
    }
    const QString callId = CallId::canonical(sessionId);
    if (!callId.isEmpty() && _deps.recordMute) {
        auto recording = [](std::function<QCoro::Task<void>(QString, bool)> record, QString id,
                            bool m) -> QCoro::Task<void> {
            try {
                auto task = record(std::move(id), m);
                co_await std::move(task);
            } catch (const std::exception&) {
                logCaughtFailure(mediaControlsLog(), "recording the mute");
            }
        };
        spawn(recording(_deps.recordMute, callId, muted), "call page mute record");
    }
    _steps.deps().registry.setMuteState(sessionId, muted);
}

// ---------------------------------------------------------------- camera

void CallPageMediaControls::toggleVideo()
{
    if (!engine())
        return;
    if (_page.record().videoOff)
        spawn(turnCameraOnWithPermission(), "call page camera on");
    else
        applyVideoOff(true);
}

QCoro::Task<void> CallPageMediaControls::turnCameraOnWithPermission()
{
    auto asking = grantedCapture(QStringLiteral("Camera"), QStringLiteral("be seen"));
    if (co_await std::move(asking))
        applyVideoOff(false);
}

void CallPageMediaControls::applyVideoOff(bool off)
{
    setLocalVideoOff(off);
    const std::shared_ptr<CallMediaEngine> current = engine();
    if (!current)
        return;
    if (off) {
        auto stopping = [](std::shared_ptr<CallMediaEngine> engine) -> QCoro::Task<void> {
            co_await engine->setCameraOn(false);
        };
        spawn(stopping(current), "call page camera off");
    } else {
        spawn(startCameraOrFallBack(current), "call page camera on");
    }
}

QCoro::Task<void> CallPageMediaControls::startCameraOrFallBack(std::shared_ptr<CallMediaEngine> engine)
{
    const AliveGuard alive = _alive.guard();
    bool started = false;
    try {
        started = co_await engine->setCameraOn(true);
    } catch (const std::exception&) {
        logCaughtFailure(mediaControlsLog(), "starting the camera");
    }
    if (!alive || started)
        co_return;
    reportCameraFailed(engine->cameraMissing());
}

void CallPageMediaControls::reportCameraFailed(bool missing)
{
    CallTraceOptions trace;
    trace.callId = CallId::canonical(_page.record().sessionId);
    trace.step = QStringLiteral("camera_start_failed");
    trace.level = TraceLevel::error;
    trace.errorCode = TraceErrorCode::media;
    traceCall(QStringLiteral("media"), QStringLiteral("camera failed to start"), trace);
    setLocalVideoOff(true);
    _page.showCallToast(missing ? kNoCameraText : kCameraFailedText);
}

void CallPageMediaControls::setLocalVideoOff(bool off)
{
    // Written straight into the record when the page is gone (update tells nothing then).
    _page.update([off](CallPageRecord& r) { r.videoOff = off; });
    _steps.deps().registry.setVideoState(_page.record().sessionId, off);
}

// ---------------------------------------------------------------- screen share

void CallPageMediaControls::toggleScreenShare()
{
    if (!engine() || _r.screenShareBusy)
        return;
    if (_page.record().screenSharing) {
        spawn(endScreenShare(), "call page stop sharing");
        return;
    }
    // Claimed before the first wait, so a second tap while this one runs does nothing.
    _r.screenShareBusy = true;
    changed();
    spawn(startScreenShare(), "call page start sharing");
}

QCoro::Task<void> CallPageMediaControls::startScreenShare()
{
    const AliveGuard alive = _alive.guard();
    const std::shared_ptr<CallMediaEngine> current = engine();
    CallTraceOptions trace;
    trace.callId = CallId::canonical(_page.record().sessionId);
    trace.step = QStringLiteral("screen_share_start");
    traceCall(QStringLiteral("media"), QStringLiteral("starting screen share"), trace);
    bool failed = false;
    try {
        bool allowed = false;
        if (current && _deps.requestScreenCapturePermission) {
            auto asking = _deps.requestScreenCapturePermission(*current);
            allowed = co_await std::move(asking);
        }
        if (!alive)
            co_return;
        if (!allowed) {
            failed = true;
        } else {
            const std::optional<ScreenShareSource> source = co_await pickScreenShareSource(current);
            if (!alive)
                co_return;
            // A cancelled picker, a page gone or an engine replaced meanwhile: nothing to tell.
            if (source && shown() && engine() == current) {
                bool started = false;
                if (_deps.startScreenShare) {
                    auto starting = _deps.startScreenShare(*current, *source);
                    started = co_await std::move(starting);
                }
                if (!alive)
                    co_return;
                if (started)
                    setLocalScreenSharing(true);
                else
                    failed = true;
            }
        }
    } catch (const MediaScreenShareCancelled&) {
        // Called off in the desktop's own dialog: as a cancelled picker, nothing to tell.
        if (!alive)
            co_return;
    } catch (const std::exception&) {
        logCaughtFailure(mediaControlsLog(), "starting a screen share");
        if (!alive)
            co_return;
        failed = true;
    }
    _r.screenShareBusy = false;
    changed();
    if (failed)
        reportScreenShareFailed();
}

QCoro::Task<std::optional<ScreenShareSource>> CallPageMediaControls::pickScreenShareSource(
    std::shared_ptr<CallMediaEngine> engine)
{
    const AliveGuard alive = _alive.guard();
    QList<ScreenShareSource> sources;
    try {
        if (!engine || !_deps.screenShareSources)
            throw std::runtime_error("no screen share sources");
        auto listing = _deps.screenShareSources(*engine);
        sources = co_await std::move(listing);
    } catch (const std::exception&) {
        logCaughtFailure(mediaControlsLog(), "listing the screen share sources");
        if (alive)
            reportScreenShareFailed();
        co_return std::nullopt;
    }
    if (!alive || !shown() || !_deps.showScreenSharePicker)
        co_return std::nullopt;
    auto picking = _deps.showScreenSharePicker(std::move(sources));
    co_return co_await std::move(picking);
}

void CallPageMediaControls::reportScreenShareFailed()
{
    if (!shown())
        return;
    CallMediaSnack snack;
    snack.message = kScreenShareFailedText;
    snack.actionLabel = QStringLiteral("Open Settings");
    snack.action = [open = _deps.openSettings] {
        if (open)
            open(CallSettingsPane::screenCapture);
    };
    snack.persistent = true;
    snack.durationMs = kScreenShareSnackMs;
    snack.errorTone = true;
    if (!_deps.showSnack || !_deps.showSnack(snack))
        _page.showCallToast(kScreenShareFailedText);
}

QCoro::Task<void> CallPageMediaControls::endScreenShare()
{
    setLocalScreenSharing(false);
    const std::shared_ptr<CallMediaEngine> current = engine();
    if (!current || !_deps.stopScreenShare)
        co_return;
    try {
        auto stopping = _deps.stopScreenShare(*current);
        co_await std::move(stopping);
    } catch (const std::exception&) {
        logCaughtFailure(mediaControlsLog(), "stopping the screen share");
    }
}

void CallPageMediaControls::onScreenCaptureEnded()
{
    if (!_page.record().ended && _page.record().screenSharing)
        setLocalScreenSharing(false);
}

void CallPageMediaControls::setLocalScreenSharing(bool sharing)
{
    _page.update([sharing](CallPageRecord& r) { r.screenSharing = sharing; });
    _steps.deps().registry.setScreenSharing(_page.record().sessionId, sharing);
}

// ---------------------------------------------------------------- devices

QCoro::Task<void> CallPageMediaControls::loadCallDevices()
{
    const std::shared_ptr<CallMediaEngine> current = engine();
    if (!current)
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        const QList<CallMediaDevice> microphones = co_await current->devices(CallMediaDeviceKind::microphone);
        if (!alive)
            co_return;
        const QList<CallMediaDevice> speakers = co_await current->devices(CallMediaDeviceKind::speaker);
        if (!alive)
            co_return;
        const QList<CallMediaDevice> cameras = co_await current->devices(CallMediaDeviceKind::camera);
        if (!alive)
            co_return;
        CallDevicePrefs prefs;
        if (_deps.loadDevicePrefs) {
            auto loading = _deps.loadDevicePrefs();
            prefs = co_await std::move(loading);
            if (!alive)
                co_return;
        }
        const QString microphoneId = co_await useSavedDevice(current, prefs.microphoneId, microphones);
        if (!alive)
            co_return;
        const QString speakerId = co_await useSavedDevice(current, prefs.speakerId, speakers);
        if (!alive)
            co_return;
        const QString cameraId = co_await useSavedDevice(current, prefs.cameraId, cameras);
        if (!alive || !shown())
            co_return;
        _r.microphones = microphones;
        _r.speakers = speakers;
        _r.cameras = cameras;
        _r.microphoneId = microphoneId;
        _r.speakerId = speakerId;
        _r.cameraId = cameraId;
        changed();
    } catch (const std::exception&) {
        // The lists and the selection stay as they were.
        logCaughtFailure(mediaControlsLog(), "listing the call devices");
    }
}

QCoro::Task<QString> CallPageMediaControls::useSavedDevice(std::shared_ptr<CallMediaEngine> engine,
                                                          std::optional<QString> savedId,
                                                          QList<CallMediaDevice> devices)
{
    if (devices.isEmpty())
        co_return QString();
    const CallMediaDeviceKind kind = devices.first().kind;
    const QString currentId = engine->selectedDeviceId(kind).value_or(QString());
    QStringList attachedIds;
    for (const CallMediaDevice& device : std::as_const(devices))
        attachedIds.append(device.id);
    // A saved device that is missing stays saved: it is used again once it is back.
    const std::optional<QString> attached = CallDevicePrefs::savedDeviceIfAttached(savedId, attachedIds);
    if (!attached || *attached == currentId)
        co_return currentId;
    const auto device = std::find_if(devices.cbegin(), devices.cend(),
                                     [&attached](const CallMediaDevice& d) { return d.id == *attached; });
    try {
        co_await engine->selectDevice(*device);
    } catch (const std::exception&) {
        logCaughtFailure(mediaControlsLog(), "selecting the saved call device");
        co_return currentId;
    }
    // The engine drops a switch it cannot make; what it selected tells whether it took.
    co_return engine->selectedDeviceId(kind) == attached ? *attached : currentId;
}

void CallPageMediaControls::selectDevice(CallDeviceKind kind, const QString& deviceId)
{
    spawn(applyDevice(kind, deviceId), "call page device switch");
}

QCoro::Task<void> CallPageMediaControls::applyDevice(CallDeviceKind kind, QString deviceId)
{
    const std::shared_ptr<CallMediaEngine> current = engine();
    if (!current)
        co_return;
    const AliveGuard alive = _alive.guard();
    _r.switchingDevice = kind;
    changed();
    const QList<CallMediaDevice>& listed = kind == CallDeviceKind::microphone ? _r.microphones
        : kind == CallDeviceKind::camera                                      ? _r.cameras
                                                                              : _r.speakers;
    const auto found = std::find_if(listed.cbegin(), listed.cend(),
                                    [&deviceId](const CallMediaDevice& d) { return d.id == deviceId; });
    const CallMediaDevice device{deviceId, found == listed.cend() ? QString() : found->label, mediaKindOf(kind)};
    try {
        co_await current->selectDevice(device);
        if (!alive)
            co_return;
        if (current->selectedDeviceId(device.kind) != deviceId)
            throw std::runtime_error("the engine kept its device");
        if (_deps.updateDevicePrefs) {
            auto saving = _deps.updateDevicePrefs([kind, deviceId](CallDevicePrefs prefs) {
                CallDevicePrefs::Changes changes;
                if (kind == CallDeviceKind::microphone)
                    changes.microphoneId = deviceId;
                else if (kind == CallDeviceKind::camera)
                    changes.cameraId = deviceId;
                else
                    changes.speakerId = deviceId;
                return prefs.copyWith(changes);
            });
            co_await std::move(saving);
            if (!alive)
                co_return;
        }
    } catch (const std::exception&) {
        // Nothing is reported: the previous selection stays.
        logCaughtFailure(mediaControlsLog(), "switching a call device");
        if (!alive)
            co_return;
        clearSwitchingDevice(kind);
        changed();
        co_return;
    }
    if (!shown())
        co_return;
    if (kind == CallDeviceKind::microphone)
        _r.microphoneId = deviceId;
    else if (kind == CallDeviceKind::camera)
        _r.cameraId = deviceId;
    else
        _r.speakerId = deviceId;
    clearSwitchingDevice(kind);
    changed();
}

void CallPageMediaControls::clearSwitchingDevice(CallDeviceKind kind)
{
    if (_r.switchingDevice == kind)
        _r.switchingDevice.reset();
}

CallDeviceLists CallPageMediaControls::deviceLists() const
{
    CallDeviceLists lists;
    lists.cameras = optionsOf(_r.cameras);
    lists.microphones = optionsOf(_r.microphones);
    lists.speakers = optionsOf(_r.speakers);
    lists.selectedCamera = _r.cameraId;
    lists.selectedMicrophone = _r.microphoneId;
    lists.selectedSpeaker = _r.speakerId;
    lists.switching = _r.switchingDevice;
    return lists;
}

DevicePickerModel CallPageMediaControls::pickerModel(CallDeviceKind kind)
{
    const AliveGuard alive = _alive.guard();
    DevicePickerModel model = callDevicePicker(
        deviceLists(), kind,
        [this, alive](CallDeviceKind picked, const QString& id) {
            if (alive)
                selectDevice(picked, id);
        },
        [this, alive](CallDeviceKind) {
            if (alive)
                spawn(loadCallDevices(), "call page devices on open");
        });
    const std::shared_ptr<CallMediaEngine> effectsOf = engine();
    if (kind == CallDeviceKind::microphone && effectsOf && _deps.noiseCancellationSupported
        && _deps.noiseCancellationSupported(*effectsOf))
        model.switches.append(DeviceMenuSwitch{QStringLiteral("Noise cancellation"), noiseCancellation(),
                                               [this, alive](bool on) {
                                                   if (alive)
                                                       setNoiseCancellation(on);
                                               }});
    if (kind == CallDeviceKind::camera && effectsOf && _deps.backgroundBlurSupported
        && _deps.backgroundBlurSupported(*effectsOf))
        model.switches.append(DeviceMenuSwitch{QStringLiteral("Blur background"), backgroundBlur(),
                                               [this, alive](bool on) {
                                                   if (alive)
                                                       setBackgroundBlur(on);
                                               }});
    return model;
}

// ---------------------------------------------------------------- effects

bool CallPageMediaControls::noiseCancellation() const
{
    return readFlag(kNoiseCancellationPref, true);
}

bool CallPageMediaControls::backgroundBlur() const
{
    return readFlag(kBackgroundBlurPref, false);
}

void CallPageMediaControls::setNoiseCancellation(bool on)
{
    if (_deps.writePreference)
        _deps.writePreference(QString::fromLatin1(kNoiseCancellationPref), on);
    changed();
    if (const auto current = engine())
        current->setNoiseCancellation(on);
}

void CallPageMediaControls::setBackgroundBlur(bool on)
{
    if (_deps.writePreference)
        _deps.writePreference(QString::fromLatin1(kBackgroundBlurPref), on);
    changed();
    if (const auto current = engine())
        current->setBackgroundBlur(on);
}

// ---------------------------------------------------------------- pin

void CallPageMediaControls::pinParticipant(const QString& id)
{
    if (_r.pinnedId == id) {
        _r.pinnedId.reset();
        _r.autoStagedId.reset();
        changed();
        return;
    }
    if (id != QLatin1String(kLocalParticipantId)) {
        const QList<CallPerson> roster = _page.roster();
        const bool present = std::any_of(roster.cbegin(), roster.cend(),
                                         [&id](const CallPerson& person) { return person.identity == id; });
        if (!present)
            return;
    }
    _r.pinnedId = id;
    _r.autoStagedId.reset();
    changed();
}

} // namespace tolvik
