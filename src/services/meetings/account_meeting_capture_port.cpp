#include "services/meetings/account_meeting_capture_port.h"

#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "services/meetings/meeting_notices.h"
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
    // The cards' clicks go to the signed-in account's notices; quitting with nobody signed in
    // has nothing to stop.
    _host.setAppHandler(MeetingNotices::kChannel, [self](QString method, Json arguments) -> QCoro::Task<Json> {
        if (MeetingNotices* notices = self ? self->_notices.data() : nullptr)
            co_return co_await notices->handleNativeCall(std::move(method), std::move(arguments));
        co_return method == u"quitRequested" ? Json(true) : Json();
    });
}

AccountMeetingCapturePort::~AccountMeetingCapturePort()
{
    _host.removeAppHandler(kChannel);
    _host.removeAppHandler(MeetingNotices::kChannel);
    bind(nullptr, nullptr, nullptr);
}

MeetingCaptureService* AccountMeetingCapturePort::bound() const
{
    return _service.data();
}

void AccountMeetingCapturePort::bind(MeetingCaptureService* service, MeetingLiveService* live,
                                     MeetingNotices* notices)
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
    if (_service == service && _notices == notices)
        return;
    if (_service) {
        _service->notices().onPickCapture = {};
        _service->onRecordInPerson = {};
        _service->onChanged = {};
        _service->onOpenRoom = {};
        _service->activeWorkspaceId = {};
        _service->offers().onNeverRecord = {};
        _service->offers().onPickOfferRoom = {};
        _service->offers().extensionConnected = {};
    }
    _service = service;
    _notices = service ? notices : nullptr;
    if (!service) {
        changed();
        return;
    }
    wire(*service);
    if (_notices) {
        _notices->setShowApp([this] {
            if (_hooks.onShowApp)
                _hooks.onShowApp();
        });
        _notices->setHomeShown(_homeShown);
        if (_lookups)
            _notices->attach(*_lookups);
    }
    service->reminders().setRemindBeforeMeetings(_remindBefore);
    service->reminders().setStartCardAvailable(_startCardAvailable);
    if (_neverRecord)
        service->offers().setNeverRecord(*_neverRecord);
    if (_upcoming)
        service->reminders().setUpcomingMeetings(*_upcoming);
    if (_available)
        service->setAvailable(true);
    spawn(service->initialize(), "meeting capture start-up");
    changed();
}

void AccountMeetingCapturePort::wire(MeetingCaptureService& service)
{
    service.notices().onPickCapture = [this](const QString& recordingId) {
        if (_hooks.onPickWorkspace)
            spawn(_hooks.onPickWorkspace(recordingId), "capture workspace pick");
    };
    service.onRecordInPerson = [this] {
        if (_hooks.onRecordInPerson)
            _hooks.onRecordInPerson();
    };
    service.onOpenRoom = [this](const QString& roomId, const std::optional<QString>& threadId) {
        if (_hooks.onOpenRoom)
            _hooks.onOpenRoom(roomId, threadId);
    };
    service.activeWorkspaceId = [this]() -> std::optional<QString> {
        return _hooks.activeWorkspaceId ? _hooks.activeWorkspaceId() : std::nullopt;
    };
    service.onChanged = [this] { changed(); };
    service.offers().extensionConnected = [this] { return _extensionConnected && _extensionConnected(); };
    service.offers().onNeverRecord = [this](const QString& key) {
        if (_hooks.onNeverRecord)
            _hooks.onNeverRecord(key);
    };
    service.offers().onPickOfferRoom = [this] {
        if (_hooks.onPickOfferRoom)
            _hooks.onPickOfferRoom();
    };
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
    _neverRecord = bundleIds;
    if (_service)
        _service->offers().setNeverRecord(bundleIds);
}

void AccountMeetingCapturePort::teammateStartedRecording()
{
    if (_service)
        _service->offers().teammateStartedRecording();
}

void AccountMeetingCapturePort::attachNotices(NoticeLookups lookups)
{
    _lookups = std::move(lookups);
    if (_notices)
        _notices->attach(*_lookups);
}

void AccountMeetingCapturePort::refreshNotices()
{
    if (_notices)
        _notices->refresh();
}

bool AccountMeetingCapturePort::holdsOffer() const
{
    return _service && _service->offers().offer().has_value();
}

void AccountMeetingCapturePort::setHomeShown(bool shown)
{
    _homeShown = shown;
    if (_notices)
        _notices->setHomeShown(shown);
}

void AccountMeetingCapturePort::setStartCardAvailable(bool available)
{
    _startCardAvailable = available;
    if (_service)
        _service->reminders().setStartCardAvailable(available);
}

void AccountMeetingCapturePort::setRemindBefore(bool remind)
{
    _remindBefore = remind;
    if (_service)
        _service->reminders().setRemindBeforeMeetings(remind);
}

void AccountMeetingCapturePort::rearmReminder()
{
    if (_service)
        _service->reminders().rearmReminder();
}

void AccountMeetingCapturePort::setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings)
{
    _upcoming = meetings;
    if (_service)
        _service->reminders().setUpcomingMeetings(meetings);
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
    co_return _service && _service->queue().ownCapture(recordingId).has_value();
}

QCoro::Task<void> AccountMeetingCapturePort::showWorkspacePicker(QString recordingId, QWidget* context)
{
    if (!_service || !_panels.showPicker)
        co_return;
    auto shown = _panels.showPicker(context, _service.data(), std::move(recordingId));
    co_await std::move(shown);
}

void AccountMeetingCapturePort::recordMeetingInPerson(QWidget* context, std::optional<QString> meetingId,
                                                      std::optional<QString> title)
{
    if (!_service)
        return;
    if (_panels.recordInPerson) {
        spawn(_panels.recordInPerson(context, _service.data(), std::move(meetingId), std::move(title)),
              "record a meeting in person");
        return;
    }
    const QPointer<AccountMeetingCapturePort> self(this);
    spawn([](QPointer<AccountMeetingCapturePort> port, QPointer<MeetingCaptureService> service, std::optional<QString> meeting,
             std::optional<QString> named) -> QCoro::Task<void> {
        if (!service)
            co_return;
        const bool started = co_await service->recordInPerson(std::move(meeting), std::nullopt, std::move(named), std::nullopt);
        if (!started && port && port->_hooks.onNotice)
            port->_hooks.onNotice(kCaptureMicrophoneRefused);
    }(self, _service, std::move(meetingId), std::move(title)), "record a meeting in person");
}

void AccountMeetingCapturePort::pickOfferRoom(QWidget* context)
{
    if (_service && _panels.pickOfferRoom)
        spawn(_panels.pickOfferRoom(context, _service.data()), "pick the offer's room");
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
    if (!_service || !_panels.pickUpload)
        co_return;
    auto picked = _panels.pickUpload(nullptr, _service.data());
    co_await std::move(picked);
}

void AccountMeetingCapturePort::noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans)
{
    if (_service)
        _service->addSpeaking(meetingUrl, spans);
}

} // namespace tolvik
