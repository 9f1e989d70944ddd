#include "app_bootstrap/window/root_capture_hooks.h"

#include "app_bootstrap/startup/shared_content_intake.h"
#include "core/features/preference_parsers.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "models/user/user.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/state/listen.h"
#include "providers/meetings/meeting_capture_screen_port.h"
#include "providers/state/state_container.h"
#include "screens/meetings/library_meetings_view.h"
#include "screens/meetings/meeting_capture_picker.h"
#include "services/auth/protected_data_gate.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/meetings/meeting_capture_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tolvik {

RootCaptureHooks::RootCaptureHooks(Env env, QObject* parent)
    : QObject(parent), _env(std::move(env))
{
}

RootCaptureHooks::~RootCaptureHooks()
{
    _alive.invalidate();
    if (MeetingCapturePort* capture = port()) {
        capture->setHooks({});
        capture->setChangeListener({});
    }
}

void RootCaptureHooks::listenToInbox(ChatInboxRouter* inbox)
{
    QObject::disconnect(_fromInbox);
    _fromInbox = {};
    if (inbox)
        _fromInbox = connect(inbox, &ChatInboxRouter::meetingCaptures, this,
                             [this](const InboxEvent& event) { onCaptureEvent(event); });
}

MeetingCapturePort* RootCaptureHooks::port() const
{
    return _env.port ? _env.port : MeetingCapturePort::installed();
}

std::optional<QString>& RootCaptureHooks::lastSharedRoomId()
{
    static std::optional<QString> roomId;
    return roomId;
}

void RootCaptureHooks::install()
{
    MeetingCapturePort* capture = port();
    if (!capture)
        return;
    QPointer<RootCaptureHooks> self(this);
    MeetingCaptureHooks hooks;
    hooks.onPickWorkspace = [self](QString recordingId) -> QCoro::Task<void> {
        if (self) {
            auto pick = self->pickCaptureWorkspace(std::move(recordingId));
            co_await std::move(pick);
        }
    };
    hooks.onRecordInPerson = [self, capture] {
        if (QWidget* context = self && self->_env.navigatorContext ? self->_env.navigatorContext() : nullptr)
            capture->recordMeetingInPerson(context, std::nullopt, std::nullopt);
    };
    hooks.onPickOfferRoom = [self, capture] {
        if (QWidget* context = self && self->_env.navigatorContext ? self->_env.navigatorContext() : nullptr)
            capture->pickOfferRoom(context);
    };
    hooks.onOpenRoom = [self](const QString& roomId, const std::optional<QString>& threadId) {
        if (self)
            self->openCaptureRoom(roomId, threadId);
    };
    hooks.activeWorkspaceId = [self]() -> std::optional<QString> {
        return self && self->_env.activeWorkspaceId ? self->_env.activeWorkspaceId() : std::nullopt;
    };
    hooks.onNeverRecord = [self](const QString& bundleId) {
        if (self)
            self->neverRecord(bundleId);
    };
    hooks.onNotice = [self](const QString& text) {
        if (self)
            self->showCaptureNotice(text);
    };
    hooks.onShowApp = [self] {
        QWidget* context = self && self->_env.navigatorContext ? self->_env.navigatorContext() : nullptr;
        if (QWidget* window = context ? context->window() : nullptr) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    };
    capture->setHooks(std::move(hooks));

    MeetingCapturePanels panels;
    // Each flow reads the service through its own screen port, held for as long as the flow runs.
    panels.showPicker = [self](QWidget* context, MeetingCaptureService* service, QString recordingId) -> QCoro::Task<void> {
        auto port = std::make_shared<MeetingCaptureScreenPort>(service);
        const std::optional<PendingCapture> held = port->ownCapture(recordingId);
        if (!self || !held)
            co_return;
        co_await showMeetingCapturePicker(self->captureContext(context), *port, *held);
    };
    panels.pickOfferRoom = [self](QWidget* context, MeetingCaptureService* service) -> QCoro::Task<void> {
        auto port = std::make_shared<MeetingCaptureScreenPort>(service);
        if (self)
            co_await tolvik::pickOfferRoom(self->captureContext(context), *port);
    };
    panels.recordInPerson = [self](QWidget* context, MeetingCaptureService* service, std::optional<QString> meetingId,
                                   std::optional<QString> title) -> QCoro::Task<void> {
        auto port = std::make_shared<MeetingCaptureScreenPort>(service);
        if (self)
            co_await tolvik::recordMeetingInPerson(self->captureContext(context), *port, std::move(meetingId), std::move(title));
    };
    panels.pickUpload = [self](QWidget* context, MeetingCaptureService* service) -> QCoro::Task<void> {
        auto port = std::make_shared<MeetingCaptureScreenPort>(service);
        if (self)
            co_await tolvik::pickRecordingToUpload(QPointer<QWidget>(self->captureContext(context).context), *port);
    };
    capture->setPanels(std::move(panels));

    if (_env.inbox)
        listenToInbox(_env.inbox);

    NoticeLookups lookups;
    lookups.workspaceName = [self](const QString& id) {
        return self ? self->captureWorkspaceName(id) : std::nullopt;
    };
    lookups.workspaces = [self](const QStringList& order) {
        return self ? self->captureWorkspaces(order) : QList<QPair<QString, QString>>{};
    };
    lookups.rooms = [self](const QString& id) { return self ? self->captureRooms(id) : QList<QPair<QString, QString>>{}; };
    lookups.roomName = [self](const QString& id) { return self ? self->captureRoomName(id) : std::nullopt; };
    capture->attachNotices(std::move(lookups));
    capture->setChangeListener([self] {
        if (self)
            self->syncCaptureHome();
    });
    syncCaptureHome();
}

MeetingCaptureContext RootCaptureHooks::captureContext(QWidget* context) const
{
    MeetingCaptureContext window;
    window.context = context ? context : (_env.navigatorContext ? _env.navigatorContext() : nullptr);
    window.state = _env.state;
    const std::optional<QString> me = _env.signedInUserId ? _env.signedInUserId() : std::nullopt;
    for (const Team& team : _env.teams ? _env.teams() : QList<Team>{})
        window.teams.append({team.id, team.name, team.isPersonalHomeOf(me)});
    window.rooms = _env.rooms ? _env.rooms() : QList<ChatRoom>{};
    window.displayName = [this](const ChatRoom& room) { return roomDisplayName(room); };
    return window;
}

std::optional<QString> RootCaptureHooks::captureWorkspaceName(const QString& workspaceId) const
{
    for (const Team& team : _env.teams ? _env.teams() : QList<Team>{}) {
        if (team.id == workspaceId)
            return team.name;
    }
    return std::nullopt;
}

QList<QPair<QString, QString>> RootCaptureHooks::captureWorkspaces(const QStringList& preferredOrder) const
{
    const QList<Team> teams = _env.teams ? _env.teams() : QList<Team>{};
    if (teams.size() < 2)
        return {};
    QList<Team> ordered = teams;
    auto rank = [&preferredOrder](const Team& team) {
        const qsizetype at = preferredOrder.indexOf(team.id);
        return at < 0 ? preferredOrder.size() : at;
    };
    std::stable_sort(ordered.begin(), ordered.end(), [&rank](const Team& a, const Team& b) { return rank(a) < rank(b); });
    QList<QPair<QString, QString>> choices;
    for (const Team& team : ordered)
        choices.append({team.id, team.name});
    return choices;
}

QList<QPair<QString, QString>> RootCaptureHooks::captureRooms(const QString& workspaceId) const
{
    const RoomDisplayName nameOf = [this](const ChatRoom& room) { return roomDisplayName(room); };
    QList<QPair<QString, QString>> rooms;
    for (const ChatRoom& room : recordableRooms(_env.rooms ? _env.rooms() : QList<ChatRoom>{}, QString(), nameOf, workspaceId)) {
        // Archived and not yet joined rooms take no notes either.
        if (!room.isArchived && !room.isPending)
            rooms.append({room.id, roomDisplayName(room)});
    }
    return rooms;
}

std::optional<QString> RootCaptureHooks::captureRoomName(const QString& roomId) const
{
    for (const ChatRoom& room : _env.rooms ? _env.rooms() : QList<ChatRoom>{}) {
        if (room.id == roomId)
            return roomDisplayName(room);
    }
    return std::nullopt;
}

QString RootCaptureHooks::roomDisplayName(const ChatRoom& room) const
{
    return ChatRoomExtensions::resolveDisplayName(
        room, _env.signedInUserId ? _env.signedInUserId() : std::nullopt,
        _env.participantsOf ? _env.participantsOf(room.id) : QList<ChatParticipant>{},
        _env.users ? _env.users() : ChatRoomExtensions::Users{});
}

QCoro::Task<void> RootCaptureHooks::pickCaptureWorkspace(QString recordingId)
{
    const AliveGuard alive = _alive.guard();
    MeetingCapturePort* capture = port();
    if (!capture)
        co_return;
    auto pending = capture->hasPendingCapture(recordingId);
    if (!co_await std::move(pending) || !alive.isAlive())
        co_return;
    QWidget* context = _env.navigatorContext ? _env.navigatorContext() : nullptr;
    if (!context)
        co_return;
    auto picker = capture->showWorkspacePicker(recordingId, context);
    co_await std::move(picker);
}

void RootCaptureHooks::neverRecord(const QString& bundleId)
{
    if (bundleId.isEmpty() || !_env.writeNeverRecord)
        return;
    const Json current = _env.readNeverRecord ? _env.readNeverRecord() : Json::object();
    _env.writeNeverRecord(withNeverRecordBundleId(current, bundleId));
}

void RootCaptureHooks::openCaptureRoom(const QString& roomId, const std::optional<QString>& threadId)
{
    if (!_env.openRoom)
        return;
    MeetingCapturePort* capture = port();
    const bool smallWindow = capture && capture->liveNotesHome();
    // The small window is the narrow layout, whose navigator stays hidden behind the chat list
    // until this very room page is pushed.
    if (!smallWindow && (!_env.navigatorContext || !_env.navigatorContext()))
        return;
    _env.openRoom(threadId.value_or(roomId), smallWindow);
}

void RootCaptureHooks::showCaptureNotice(const QString& text)
{
    QWidget* context = _env.navigatorContext ? _env.navigatorContext() : nullptr;
    if (SnackBarHost* host = context ? SnackBarHost::forWidget(context) : nullptr)
        host->show({text, {}, {}, 4000});
}

void RootCaptureHooks::onCaptureEvent(const InboxEvent& event)
{
    MeetingCapturePort* capture = port();
    if (!capture)
        return;
    if (event.kind == u"meeting.capture.ended")
        capture->meetingEnded(JsonRead::text(event.data, "session_id").value_or(QString()));
    else if (event.kind == u"meeting.capture.started")
        capture->teammateStartedRecording();
}

void RootCaptureHooks::syncCaptureHome()
{
    MeetingCapturePort* capture = port();
    if (!capture)
        return;
    const std::optional<CaptureRecordingPlace> recording = capture->currentRecording();
    if (!recording || !recording->roomId) {
        capture->setHomeShown(false);
        return;
    }
    const QString home = recording->threadId.value_or(*recording->roomId);
    const bool inChats = _env.activeFeature && _env.activeFeature() == u"chats";
    const bool open = (_env.selectedChatId && _env.selectedChatId() == home)
                      || (_env.secondaryChatId && _env.secondaryChatId() == home);
    capture->setHomeShown((inChats && open) || capture->showsHome(*recording->roomId, recording->threadId));
}

void RootCaptureHooks::followCalendar(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    if (!_env.reloadTodaysCalendar) {
        _env.reloadTodaysCalendar = [window] {
            if (!window)
                return;
            window->invalidate(calendarTodayProvider);
            // Still the same day: the kept upcoming range is read again all the same.
            window->read(calendarProvider).requestCatchUp();
        };
    }
    MeetingCapturePort* capture = port();
    if (!capture)
        return;
    const auto meetingsOf = [](const CalendarUpcoming& upcoming) {
        QList<CalendarMeetingItem> meetings;
        for (const CalendarItem& item : upcoming.items) {
            if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item))
                meetings.append(*meeting);
        }
        return meetings;
    };
    listen(select(state.read(upcomingCalendarProvider), meetingsOf), this,
           [capture](const QList<CalendarMeetingItem>& meetings) { capture->setUpcomingMeetings(meetings); }, true);
}

void RootCaptureHooks::wakeMeetingReminder()
{
    if (_env.reloadTodaysCalendar)
        _env.reloadTodaysCalendar();
    if (MeetingCapturePort* capture = port())
        capture->rearmReminder();
}

QCoro::Task<void> RootCaptureHooks::checkForSharedContent()
{
    const AliveGuard alive = _alive.guard();
    lastSharedRoomId().reset();
    if (_env.sharedContentIntake) {
        try {
            auto intake = _env.sharedContentIntake();
            co_await std::move(intake);
        } catch (...) {
            // No shared content to take in: nothing to open.
            logCaughtFailure(logCategory("share"), "taking in shared content", QtDebugMsg);
        }
    } else {
        checkForSharedContentFromAppGroup();
    }
    if (!alive.isAlive())
        co_return;
    const std::optional<QString> roomId = std::exchange(lastSharedRoomId(), std::nullopt);
    if (!roomId)
        co_return;
    try {
        co_await schedulerDelay(kSharedRoomDelayMs);
        if (!alive.isAlive())
            co_return;
        if (_env.goToChats)
            _env.goToChats();
        co_await schedulerDelay(kSharedRoomSelectDelayMs);
        if (alive.isAlive() && _env.selectChat)
            _env.selectChat(*roomId);
    } catch (...) {
        // The room could not be opened; the shared content stays in its chat.
        logCaughtFailure(logCategory("share"), "opening the room shared content went to", QtDebugMsg);
    }
}

} // namespace tolvik
