#include "services/meetings/meeting_notices.h"
#include "core/calendar/scheduling_labels.h"

#include "core/calendar/meeting_proposal.h"
#include "services/meetings/meeting_capture_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QGuiApplication>

#include <algorithm>

namespace tolvik {

namespace {

std::optional<QString> noticeCardId(const Json& arguments)
{
    return JsonRead::text(arguments, "cardId");
}

} // namespace

MeetingNotices::MeetingNotices(Parts parts) : _parts(std::move(parts)), _service(_parts.service)
{
}

MeetingNotices::~MeetingNotices() = default;

void MeetingNotices::attach(NoticeLookups lookups)
{
    _lookups = std::move(lookups);
    if (std::exchange(_attached, true) || !_service)
        return;
    MeetingCaptureService* service = _service.data();
    connect(service, &MeetingCaptureService::offerChanged, this, &MeetingNotices::refresh);
    connect(service, &MeetingCaptureService::liveCaptureChanged, this, &MeetingNotices::refresh);
    connect(service, &MeetingCaptureService::remindedChanged, this, &MeetingNotices::refresh);
    connect(service, &MeetingCaptureService::recordingEnded, this, &MeetingNotices::_recordingEnded);
    connect(service, &MeetingCaptureService::stopRefused, this,
            [this](const LiveCapture& live) { _show(stopRefusedCard(live)); });
    refresh();
}

std::optional<QString> MeetingNotices::workspaceName(const QString& workspaceId) const
{
    if (!_lookups || !_lookups->workspaceName)
        return std::nullopt;
    return _lookups->workspaceName(workspaceId);
}

void MeetingNotices::setHomeShown(bool shown)
{
    _homeShown = shown;
    _pushPill();
}

void MeetingNotices::refresh()
{
    if (!_attached || !_service)
        return;
    const std::optional<LiveCapture>& live = _service->liveCapture();
    const std::optional<CaptureOffer> offer = live ? std::nullopt : _service->offers().offer();
    const std::optional<CalendarMeetingItem> reminded = live || offer ? std::nullopt : _service->reminders().reminded();

    if (offer && !offer->meetingId) {
        _show(_offerCard(*offer));
    } else if (!reminded) {
        const QString kind = _shown ? _shown->kind() : QString();
        if (kind == u"offer")
            _close(live.has_value());
        else if (kind == u"upcoming")
            _close();
    } else if (!_shown || _shown->id != QStringLiteral("upcoming:") + reminded->id) {
        _show(upcomingCard(*reminded, _now()));
    }
    if (live && live->recordingBy && _teamShownFor != live->recordingId) {
        _teamShownFor = live->recordingId;
        _show(teamCard(*live));
    }
    _pushPill();
}

void MeetingNotices::_show(const MeetingCard& card)
{
    const QString map = QString::fromStdString(card.toMap().dump());
    if (_shown && _shownMap == map)
        return;
    _shown = card;
    _shownMap = map;
    _invoke(QStringLiteral("showCard"), card.toMap());
}

void MeetingNotices::_close(bool intoPill)
{
    if (!_shown)
        return;
    const QString id = _shown->id;
    _shown.reset();
    _shownMap.reset();
    _invoke(QStringLiteral("closeCard"), Json{{"cardId", id}, {"intoPill", intoPill}});
}

void MeetingNotices::_pushPill()
{
    if (!_service)
        return;
    const std::optional<LiveCapture>& live = _service->liveCapture();
    PillState state;
    state.homeShown = live ? _homeShown : false;
    state.recording = live.has_value();
    if (live) {
        state.connectedAt = live->connectedAt;
        state.title = live->title;
    }
    if (_pill == state)
        return;
    _pill = state;
    _invoke(QStringLiteral("setRecording"),
            Json{{"recording", state.recording},
                 {"title", state.title ? Json(*state.title) : Json()},
                 {"startedAtMs", state.connectedAt ? Json(double(state.connectedAt->millis())) : Json()},
                 {"homeShown", state.homeShown}});
}

void MeetingNotices::_recordingEnded(const LiveCapture& live)
{
    if (!live.roomId)
        return;
    const qint64 since = live.connectedAt ? std::max<qint64>(0, _now().millisSince(*live.connectedAt)) : 0;
    _endedRoomId = live.roomId;
    _endedThreadId = live.threadId;
    _show(endedCard(live, since));
}

MeetingCard MeetingNotices::_offerCard(const CaptureOffer& offer) const
{
    OfferCardInput input;
    input.offer = offer;
    if (_lookups && _lookups->workspaces) {
        for (const auto& [id, name] : _lookups->workspaces(offer.options))
            input.workspaces.append(CardOption{id, name, offer.workspaceId == id});
    }
    if (!input.workspaces.isEmpty() && offer.workspaceId)
        input.workspaceName = workspaceName(*offer.workspaceId);
    if (offer.workspaceId && _lookups && _lookups->rooms) {
        const QList<QPair<QString, QString>> rooms = _lookups->rooms(*offer.workspaceId);
        if (!rooms.isEmpty())
            input.rooms = offerRoomOptions(rooms, offer.roomId);
    }
    const std::optional<QString> namedRoom = offer.calendar ? offer.decidedRoomId : offer.roomId;
    if (namedRoom && _lookups && _lookups->roomName)
        input.roomName = _lookups->roomName(*namedRoom);
    input.expanded = _expandedOfferId == offer.offerId;
    return offerCard(input);
}

MeetingCard MeetingNotices::offerCard(const OfferCardInput& input)
{
    const CaptureOffer& offer = input.offer;
    const bool canChange = !offer.calendar && (!input.workspaces.isEmpty() || !input.rooms.isEmpty());
    const bool expanded = input.expanded && canChange;
    MeetingCard card;
    card.id = QStringLiteral("offer:") + offer.offerId;
    card.title = QStringLiteral("Record this ") + offer.appName + QStringLiteral(" call?");
    if (expanded) {
        card.body = QStringLiteral("Pick where the notes go.");
    } else if (offer.calendar) {
        card.body = QStringLiteral("From your calendar. Notes go to ") + input.roomName.value_or(QStringLiteral("its room"))
            + QLatin1Char('.');
    } else {
        card.body = input.roomName ? QStringLiteral("Notes go to ") + *input.roomName
                                   : QStringLiteral("Notes go to a new room");
        if (input.workspaceName)
            card.body += QStringLiteral(" in ") + *input.workspaceName;
        card.body += QLatin1Char('.');
    }
    if (canChange && !expanded)
        card.link = QStringLiteral("Change");
    if (expanded) {
        if (!input.workspaces.isEmpty())
            card.picks.append(CardPick{QStringLiteral("workspace"), QStringLiteral("Workspace"), input.workspaces});
        if (!input.rooms.isEmpty())
            card.picks.append(CardPick{QStringLiteral("room"), QStringLiteral("Room"), input.rooms});
        if (!offer.neverRecordKey.isEmpty())
            card.aside = CardAction{QStringLiteral("neverRecord"), QStringLiteral("Never record ") + offer.appName, false};
    }
    card.actions = {CardAction{QStringLiteral("notNow"), QStringLiteral("Not now"), false},
                    CardAction{QStringLiteral("record"), QStringLiteral("Record"), true}};
    return card;
}

QList<CardOption> MeetingNotices::offerRoomOptions(const QList<QPair<QString, QString>>& rooms,
                                                   const std::optional<QString>& roomId)
{
    const qsizetype shown = std::min<qsizetype>(rooms.size(), kRoomOptionLimit);
    bool anyChecked = false;
    if (roomId) {
        for (qsizetype i = 0; i < shown && !anyChecked; ++i)
            anyChecked = rooms[i].first == *roomId;
    }
    QList<CardOption> options;
    options.reserve(shown + 2);
    options.append(CardOption{QString(), QStringLiteral("New room"), !anyChecked});
    for (qsizetype i = 0; i < shown; ++i)
        options.append(CardOption{rooms[i].first, rooms[i].second, anyChecked && rooms[i].first == *roomId});
    if (rooms.size() > kRoomOptionLimit)
        options.append(CardOption{kMoreRoomsId, QStringLiteral("More rooms\u2026"), false});
    return options;
}

MeetingCard MeetingNotices::upcomingCard(const CalendarMeetingItem& meeting, Instant now)
{
    MeetingCard card;
    card.id = QStringLiteral("upcoming:") + meeting.id;
    const QString title = meeting.title.trimmed();
    card.title = title.isEmpty() ? QStringLiteral("Meeting") : title;
    card.body = (meeting.startAt > now ? QStringLiteral("Starts") : QStringLiteral("Started")) + QStringLiteral(" at ")
        + clockLabel(meeting.startAt) + QStringLiteral(" \u00b7 Alpha");
    card.actions = {CardAction{QStringLiteral("join"), QStringLiteral("Join only"), false},
                    CardAction{QStringLiteral("joinRecord"), QStringLiteral("Join & record"), true}};
    card.aside = CardAction{QStringLiteral("open"), QStringLiteral("Open notes"), false};
    const qint64 left = meeting.startAt.plusMillis(kReminderShownMs).millisSince(now);
    card.closeAfterMs = left > 0 ? left : 1000;
    return card;
}

MeetingCard MeetingNotices::teamCard(const LiveCapture& live)
{
    const QString name = live.recordingBy.value_or(QString()).trimmed();
    MeetingCard card;
    card.id = QStringLiteral("team:") + live.recordingId;
    card.title = name.isEmpty() ? QStringLiteral("Recording with your team") : QStringLiteral("Recording with ") + name;
    card.body = live.title
        + (name.isEmpty()
               ? QStringLiteral(" \u00b7 notes go to its room.")
               : QStringLiteral(" \u00b7 your words come from your own mic, so they're named correctly and Wendo hears you."));
    card.actions = {CardAction{QStringLiteral("open"), QStringLiteral("Open"), true}};
    card.closeAfterMs = kNoticeCloseMs;
    return card;
}

MeetingCard MeetingNotices::stopRefusedCard(const LiveCapture& live)
{
    MeetingCard card;
    card.id = QStringLiteral("stop-refused:") + live.recordingId;
    card.title = QStringLiteral("Couldn't stop it for everyone");
    card.body = live.title + QStringLiteral(" stopped here. Teammates may still be recording.");
    card.actions = {CardAction{QStringLiteral("open"), QStringLiteral("Open"), true}};
    card.closeAfterMs = kNoticeCloseMs;
    return card;
}

MeetingCard MeetingNotices::endedCard(const LiveCapture& live, qint64 sinceConnectMs)
{
    MeetingCard card;
    card.id = QStringLiteral("ended:") + live.recordingId;
    card.title = live.title + QStringLiteral(" ended");
    const qint64 minutes = std::max<qint64>(1, sinceConnectMs / 60'000);
    card.body = QString::number(minutes) + QStringLiteral(" min. Wendo is writing the notes.");
    card.actions = {CardAction{QStringLiteral("open"), QStringLiteral("Open notes"), true}};
    card.closeAfterMs = kNoticeCloseMs;
    return card;
}

QCoro::Task<Json> MeetingNotices::handleNativeCall(QString method, Json arguments)
{
    const Json args = arguments.is_object() ? std::move(arguments) : Json::object();
    const std::optional<QString> cardId = noticeCardId(args);
    const QString kind = cardId ? MeetingCard::kindOf(*cardId) : QString();
    const QPointer<MeetingNotices> self(this);
    if (method == u"cardAction") {
        co_await _cardAction(kind, JsonRead::text(args, "action").value_or(QString()));
    } else if (method == u"cardPick") {
        co_await _cardPick(JsonRead::text(args, "pick").value_or(QString()), JsonRead::text(args, "option"));
    } else if (method == u"cardClosed") {
        if (_shown && cardId && _shown->id == *cardId) {
            _shown.reset();
            _shownMap.reset();
        }
        if (kind == u"offer" && _service)
            co_await _service->offers().dismissOffer();
        else if (kind == u"upcoming" && _service)
            _service->reminders().dismissReminder();
    } else if (method == u"pillClicked") {
        const Json* active = JsonRead::field(args, "appActive");
        if (_service)
            _service->openMeeting(active && active->is_boolean() && active->get<bool>());
    } else if (method == u"pillStopClicked") {
        // The pill's stop ends the recording in progress, in person or a call, from whatever shows.
        if (_service)
            _service->stopSession();
    } else if (method == u"quitRequested") {
        if (_service)
            co_await _service->stopForQuit();
        co_return Json(true);
    }
    co_return Json();
}

QCoro::Task<void> MeetingNotices::_cardAction(QString kind, QString action)
{
    const QPointer<MeetingCaptureService> service = _service;
    if (!service)
        co_return;
    if (kind == u"offer") {
        if (action == u"record") {
            _close(true);
            _expandedOfferId.reset();
            co_await service->offers().startOffer();
        } else if (action == u"notNow") {
            _close();
            _expandedOfferId.reset();
            co_await service->offers().dismissOffer();
        } else if (action == u"link") {
            _expandedOfferId = service->offers().offer() ? std::optional<QString>(service->offers().offer()->offerId) : std::nullopt;
            refresh();
        } else if (action == u"neverRecord") {
            _close();
            _expandedOfferId.reset();
            service->offers().neverRecordOffered();
        }
    } else if (kind == u"upcoming") {
        if (action == u"joinRecord" || action == u"join") {
            _close();
            co_await service->reminders().joinReminded(action == u"joinRecord");
        } else if (action == u"open") {
            _close();
            _showApp();
            co_await service->reminders().openReminded();
        }
    } else if (action == u"open") {
        if (kind == u"team") {
            _close();
            service->openMeeting(_appActive());
        } else if (kind == u"stop-refused") {
            _close();
            _showApp();
        } else if (kind == u"ended") {
            _close();
            if (_endedRoomId) {
                _showApp();
                if (service->onOpenRoom)
                    service->onOpenRoom(*_endedRoomId, _endedThreadId);
            }
        }
    }
}

QCoro::Task<void> MeetingNotices::_cardPick(QString pick, std::optional<QString> option)
{
    if (!option || !_service)
        co_return;
    if (pick == u"workspace") {
        _service->offers().chooseOfferWorkspace(*option);
    } else if (pick == u"room") {
        if (*option == kMoreRoomsId) {
            _showApp();
            if (_service->offers().onPickOfferRoom)
                _service->offers().onPickOfferRoom();
        } else {
            _service->offers().chooseOfferRoom(option->isEmpty() ? std::nullopt : option);
        }
    }
}

void MeetingNotices::_showApp()
{
    if (_parts.showApp)
        _parts.showApp();
}

bool MeetingNotices::_appActive() const
{
    if (_parts.appActive)
        return _parts.appActive();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void MeetingNotices::_invoke(QString method, Json arguments)
{
    if (!_parts.invokeHost)
        return;
    spawn(_parts.invokeHost(std::move(method), std::move(arguments)), "meeting notice");
}

Instant MeetingNotices::_now() const
{
    return _parts.clock->now();
}

} // namespace tolvik
