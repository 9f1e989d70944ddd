#include "services/meetings/account_meeting_capture_port.h"

#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "utils/async/spawn.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

const QString kCaptureMicrophoneRefused =
    QStringLiteral("Tolvik needs your microphone to record the meeting. Allow it in Settings.");

} // namespace

AccountMeetingCapturePort::AccountMeetingCapturePort(HostChannels& host) : _host(host)
{
    QPointer<AccountMeetingCapturePort> self(this);
    _host.setAppHandler(kChannel, [self](QString method, Json arguments) -> QCoro::Task<Json> {
        if (MeetingCaptureService* service = self ? self->_service.data() : nullptr)
            co_await service->handleNativeCall(std::move(method), std::move(arguments));
        co_return Json();
    });
}

AccountMeetingCapturePort::~AccountMeetingCapturePort()
{
    _host.removeAppHandler(kChannel);
    bind(nullptr, nullptr);
}

MeetingCaptureService* AccountMeetingCapturePort::bound() const
{
    return _service.data();
}

void AccountMeetingCapturePort::bind(MeetingCaptureService* service, MeetingLiveService* live)
{
    if (_live != live) {
        for (const QMetaObject::Connection& connection : std::as_const(_liveChanges))
            QObject::disconnect(connection);
        _liveChanges.clear();
        if (_live)
            _live->onNotice = {};
        _live = live;
        if (live) {
            live->onNotice = [this](const QString& text) {
                if (_hooks.onNotice)
                    _hooks.onNotice(text);
            };
            _liveChanges.append(connect(live, &MeetingLiveService::smallWindowChanged, this, [this] { changed(); }));
            _liveChanges.append(connect(live, &MeetingLiveService::windowHomeChanged, this, [this] { changed(); }));
        }
    }
    if (_service == service)
        return;
    if (_service) {
        _service->onPickCapture = {};
        _service->onChanged = {};
        _service->onOpenRoom = {};
        _service->activeWorkspaceId = {};
    }
    _service = service;
    if (!service) {
        changed();
        return;
    }
    wire(*service);
    if (_available)
        service->setAvailable(true);
    spawn(service->initialize(), "meeting capture start-up");
    changed();
}

void AccountMeetingCapturePort::wire(MeetingCaptureService& service)
{
    service.onPickCapture = [this](const QString& recordingId) {
        if (_hooks.onPickWorkspace)
            spawn(_hooks.onPickWorkspace(recordingId), "capture workspace pick");
    };
    service.onOpenRoom = [this](const QString& roomId, const std::optional<QString>& threadId) {
        if (_hooks.onOpenRoom)
            _hooks.onOpenRoom(roomId, threadId);
    };
    service.activeWorkspaceId = [this]() -> std::optional<QString> {
        return _hooks.activeWorkspaceId ? _hooks.activeWorkspaceId() : std::nullopt;
    };
    service.onChanged = [this] { changed(); };
}

void AccountMeetingCapturePort::changed()
{
    if (_changeListener)
        _changeListener();
}

void AccountMeetingCapturePort::setHooks(MeetingCaptureHooks hooks)
{
    _hooks = std::move(hooks);
}

void AccountMeetingCapturePort::setAvailable(bool available)
{
    const bool was = std::exchange(_available, available);
    if (_service && (was != available || _service->available() != available))
        _service->setAvailable(available);
}

void AccountMeetingCapturePort::setNeverRecord(const QSet<QString>& bundleIds)
{
    Q_UNUSED(bundleIds);
}

void AccountMeetingCapturePort::meetingEnded(const QString& sessionId)
{
    if (_service)
        _service->meetingEnded(sessionId);
}

std::optional<CaptureRecordingPlace> AccountMeetingCapturePort::currentRecording() const
{
    if (!_service || !_service->liveCapture())
        return std::nullopt;
    const LiveCapture& live = *_service->liveCapture();
    return CaptureRecordingPlace{live.recordingId, live.roomId, live.threadId};
}

bool AccountMeetingCapturePort::liveNotesHome() const
{
    return _live && _live->smallWindow();
}

bool AccountMeetingCapturePort::showsHome(const QString& roomId, const std::optional<QString>& threadId) const
{
    return _live && _live->showsHome(roomId, threadId);
}

void AccountMeetingCapturePort::setChangeListener(std::function<void()> listener)
{
    _changeListener = std::move(listener);
}

QCoro::Task<bool> AccountMeetingCapturePort::hasPendingCapture(QString recordingId)
{
    co_return _service && _service->ownCapture(recordingId).has_value();
}

QCoro::Task<void> AccountMeetingCapturePort::showWorkspacePicker(QString recordingId, QWidget* context)
{
    Q_UNUSED(recordingId);
    Q_UNUSED(context);
    co_return;
}

void AccountMeetingCapturePort::recordMeetingInPerson(QWidget* context)
{
    Q_UNUSED(context);
    if (!_service)
        return;
    const QPointer<AccountMeetingCapturePort> self(this);
    spawn([](QPointer<AccountMeetingCapturePort> port, QPointer<MeetingCaptureService> service) -> QCoro::Task<void> {
        if (!service)
            co_return;
        const bool started = co_await service->recordInPerson(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        if (!started && port && port->_hooks.onNotice)
            port->_hooks.onNotice(kCaptureMicrophoneRefused);
    }(self, _service), "record a meeting in person");
}

bool AccountMeetingCapturePort::isCapturing() const
{
    return _service && _service->isCapturing();
}

void AccountMeetingCapturePort::stopCurrentSession()
{
    if (_service)
        _service->stopSession();
}

QCoro::Task<void> AccountMeetingCapturePort::pickRecordingToUpload()
{
    co_return;
}

void AccountMeetingCapturePort::noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans)
{
    if (_service)
        _service->addSpeaking(meetingUrl, spans);
}

} // namespace tolvik
