#include "providers/meetings/meeting_screen_ports.h"

#include "providers/calls/account_calls.h"
#include "providers/chat/composer/composer_state_providers.h"

#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/calls/supabase_call_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {
namespace {

constexpr qint64 kMeetingJoinClientTimeoutMs = 10000;

// Each request runs on a copy of the service, so a sign-out meanwhile leaves it whole.
std::function<ScheduledCallService()> meetingPortsService(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    return [window]() -> ScheduledCallService {
        AccountSession* session = window ? window->session() : nullptr;
        if (!session)
            throw CommandRefusal::notSignedIn();
        return ScheduledCallService::of(*session);
    };
}

} // namespace

GuestTimesNotifier::GuestTimesNotifier(Fetch fetch, QString proposalId, int minutes)
    : StateNotifier(GuestTimesState{}), _fetch(std::move(fetch)), _proposalId(std::move(proposalId)), _minutes(minutes)
{
    spawn(read(), "guest open times");
}

GuestTimesNotifier::~GuestTimesNotifier()
{
    _alive.invalidate();
}

void GuestTimesNotifier::reload()
{
    if (state().loading)
        return;
    spawn(read(), "guest open times again");
}

QCoro::Task<void> GuestTimesNotifier::read()
{
    const AliveGuard alive = _alive.guard();
    update([](GuestTimesState s) {
        s.loading = true;
        return s;
    });
    std::optional<ProposalOpenTimes> answer;
    std::optional<QString> failure;
    try {
        if (!_fetch)
            throw std::runtime_error("no meetings service");
        answer = co_await _fetch(_proposalId, _minutes);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    update([&](GuestTimesState s) {
        s.loading = false;
        if (answer)
            s.times = std::move(answer);
        s.error = failure;
        return s;
    });
}

const FamilyProvider<GuestTimesNotifier, GuestTimesKey> guestTimesProvider{
    "guestTimesProvider",
    [](StateContainer& state, const GuestTimesKey& key) {
        auto service = meetingPortsService(state);
        GuestTimesNotifier::Fetch fetch = [service](QString id, int minutes) -> QCoro::Task<ProposalOpenTimes> {
            const ScheduledCallService calls = service();
            co_return co_await calls.getProposalOpenTimes(std::move(id), minutes);
        };
        return std::make_unique<GuestTimesNotifier>(std::move(fetch), key.first, key.second);
    },
    FamilyOptions{.autoDispose = true}};

MeetingProposalPorts meetingProposalPorts(StateContainer& state, QString roomId)
{
    QPointer<StateContainer> window(&state);
    auto service = meetingPortsService(state);
    MeetingProposalPorts ports;
    ports.book = [service](QString id, Instant start, int minutes) -> QCoro::Task<void> {
        const ScheduledCallService calls = service();
        co_await calls.bookProposal(std::move(id), start, minutes);
    };
    ports.dismiss = [service](QString id) -> QCoro::Task<void> {
        const ScheduledCallService calls = service();
        co_await calls.dismissProposal(std::move(id));
    };
    ports.restore = [service](QString id) -> QCoro::Task<void> {
        const ScheduledCallService calls = service();
        co_await calls.restoreProposal(std::move(id));
    };
    ports.save = [service](QString id, ProposalChange change) -> QCoro::Task<std::optional<GuestLinksSent>> {
        const ScheduledCallService calls = service();
        co_return co_await calls.updateProposal(std::move(id), std::move(change));
    };
    ports.guestLinks = [service](QString id) -> QCoro::Task<QList<GuestLinkState>> {
        const ScheduledCallService calls = service();
        co_return co_await calls.getProposalLinks(std::move(id));
    };
    ports.resendGuestLink = [service](QString id, QString email) -> QCoro::Task<GuestLinkChange> {
        const ScheduledCallService calls = service();
        co_return co_await calls.resendProposalLink(std::move(id), std::move(email));
    };
    ports.revokeGuestLink = [service](QString id, QString email) -> QCoro::Task<GuestLinkChange> {
        const ScheduledCallService calls = service();
        co_return co_await calls.revokeProposalLink(std::move(id), std::move(email));
    };
    ports.availability = [service](AvailabilityQuery query) -> QCoro::Task<Availability> {
        const ScheduledCallService calls = service();
        co_return co_await calls.getAvailability(std::move(query));
    };
    ports.meeting = [window, service](QString id) -> QCoro::Task<std::optional<ScheduledCall>> {
        if (window && window->contains(meetingsProvider)) {
            for (const ScheduledCall& meeting : window->read(meetingsProvider).state().upcoming) {
                if (meeting.id == id)
                    co_return meeting;
            }
        }
        try {
            const ScheduledCallService calls = service();
            co_return co_await calls.getScheduledCallById(std::move(id));
        } catch (...) {
            // A meeting that cannot be read counts as missing: the card says who may move it.
            co_return std::nullopt;
        }
    };
    ports.workspaceRole = [window, roomId]() -> std::optional<QString> {
        if (!window)
            return std::nullopt;
        const ChatRoom* room = window->read(roomsNotifierProvider).state().chatRooms.find(roomId);
        if (!room || !room->teamId)
            return std::nullopt;
        const QMap<QString, QString>& roles = window->read(myTeamsProvider).state().rolesByTeamId;
        if (!roles.contains(*room->teamId))
            return std::nullopt;
        return roles.value(*room->teamId);
    };
    ports.personName = [window](QString userId) -> std::optional<QString> {
        if (!window)
            return std::nullopt;
        const std::optional<User> user = window->read(userCacheProvider).getCachedUser(userId);
        if (!user || user->displayName.trimmed().isEmpty())
            return std::nullopt;
        return user->displayName.trimmed();
    };
    ports.team = [window]() {
        QList<InvitePerson> team;
        if (!window)
            return team;
        for (const TeamMember& member : window->read(workspacePeopleProvider).state())
            if (member.displayName && !member.displayName->trimmed().isEmpty())
                team.append(InvitePerson{member.userId, member.displayName->trimmed(), member.avatarUrl, std::nullopt});
        return team;
    };
    ports.guestTimes = [window](QString id, int minutes) -> GuestTimesNotifier* {
        return window ? &window->read(guestTimesProvider(GuestTimesKey(std::move(id), minutes))) : nullptr;
    };
    ports.checkTime = [service](QString id, int minutes, Instant start) -> QCoro::Task<bool> {
        const ScheduledCallService calls = service();
        co_return co_await calls.checkProposalTime(std::move(id), minutes, start);
    };
    ports.compose = [window](QString room, QString text) {
        if (!window)
            return;
        ExternalComposeRequest request;
        request.content = std::move(text);
        request.roomId = std::move(room);
        window->read(externalComposeRequestProvider).setState(std::move(request));
    };
    ports.clock = &windowClock(state);
    return ports;
}

std::optional<QString> proposalRefusalMessage(std::exception_ptr failure)
{
    if (const auto* refusal = failureAs<CommandRefusal>(failure);
        refusal && refusal->status() >= 400 && refusal->status() <= 499 && !refusal->message().isEmpty())
        return refusal->message();
    // Anything else reads as the action's own sentence.
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> proposalRefusalCode(const std::exception& failure)
{
    if (const auto* refusal = dynamic_cast<const CommandRefusal*>(&failure); refusal && refusal->answered())
        return std::pair{refusal->code(), refusal->message()};
    return std::nullopt;
}

MeetingJoinPorts meetingJoinPorts(StateContainer& state, std::function<QCoro::Task<void>(CallSession, QString)> openCall)
{
    MeetingJoinPorts ports;
    // The screen's own client: a knock should not wait as long as other requests.
    const BackendJsonClient client(windowTokensAtCall(state), QStringLiteral("/api/v1"), kMeetingJoinClientTimeoutMs,
                                   kMeetingJoinClientTimeoutMs);
    ports.join = [client](QString code) -> QCoro::Task<Json> {
        BackendExchange call;
        call.method = "POST";
        call.path = QStringLiteral("/scheduled-calls/meetings/") + BackendJsonClient::pathPart(code) + QStringLiteral("/join");
        call.noAutoRetry = true;
        const BackendAnswer answer = co_await client.exchange(std::move(call));
        if (answer.failure)
            throw BackendApiException(*answer.failure);
        co_return answer.body.is_object() ? answer.body : Json::object();
    };
    ports.status = [client](QString requestId) -> QCoro::Task<Json> {
        co_return co_await client.get(QStringLiteral("/scheduled-calls/join-requests/") + BackendJsonClient::pathPart(requestId)
                                      + QStringLiteral("/status"));
    };
    if (AccountSession* session = state.session()) {
        QPointer<ChatInboxRouter> router(&session->inboxRouter());
        ports.events = [router](std::function<void(InboxEvent)> sink) {
            if (!router)
                return std::function<void()>([] {});
            const auto connection = QObject::connect(router.data(), &ChatInboxRouter::meetingJoinRequests, router.data(),
                                                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
            return std::function<void()>([connection] { QObject::disconnect(connection); });
        };
        ports.onReconnect = gatewayReconnects(session->gateway());
    }
    auto service = meetingPortsService(state);
    ports.handOver = [service, openCall](Json answer, QString code) -> QCoro::Task<void> {
        const ScheduledCallService calls = service();
        CallSession session = co_await calls.sessionOfJoinAnswer(std::move(answer));
        if (openCall)
            co_await openCall(std::move(session), std::move(code));
    };
    return ports;
}

MeetingJoinFailure meetingJoinFailure(std::exception_ptr failure)
{
    const MeetingJoinFailure conflict{
        QStringLiteral("This meeting already has an active session. The previous call may not have ended properly."), true};
    const MeetingJoinFailure notFound{QStringLiteral("Meeting not found. The code may be invalid or expired."), false};
    const MeetingJoinFailure network{QStringLiteral("Network error. Check your internet connection and try again."), false};
    const MeetingJoinFailure timedOut{QStringLiteral("Joining timed out. Please check the meeting code and try again."), false};
    const MeetingJoinFailure generic{QStringLiteral("Failed to join meeting. Please try again."), false};
    QString text;
    if (failureAs<TimeoutError>(failure))
        return timedOut;
    if (const auto* refusal = failureAs<BackendApiException>(failure)) {
        if (refusal->code() == u"unique_active_call_per_chat")
            return conflict;
        switch (refusal->kind()) {
        case BackendErrorKind::notFound: return notFound;
        case BackendErrorKind::network:
        case BackendErrorKind::timeout: return network;
        default: break;
        }
        text = refusal->message() + QLatin1Char(' ') + refusal->code();
    } else if (const auto* other = failureAs<std::exception>(failure)) {
        text = QString::fromUtf8(other->what());
    } else {
        return generic;
    }
    text = text.toLower();
    if (text.contains(u"unique_active_call_per_chat") || text.contains(u"already exists"))
        return conflict;
    if (text.contains(u"not found"))
        return notFound;
    if (text.contains(u"network") || text.contains(u"connection"))
        return network;
    return generic;
}

MeetingLobbyFollower::MeetingLobbyFollower(QString requestId, const MeetingJoinPorts& ports,
                                           std::function<void(QString status)> apply)
{
    const AliveGuard alive = _alive.guard();
    auto applyEvent = [alive, requestId, apply](InboxEvent event) -> QCoro::Task<void> {
        if (alive && JsonRead::text(event.data, "request_id") == requestId)
            apply(JsonRead::text(event.data, "status").value_or(QString()));
        co_return;
    };
    auto status = ports.status;
    auto fetch = [alive, requestId, status, apply]() -> QCoro::Task<void> {
        if (!status)
            co_return;
        std::optional<Json> answer;
        try {
            answer = co_await status(requestId);
        } catch (...) {
            // A failed read waits for the next event or reconnect.
            logCaughtFailure(logCategory("meetings"), "reading a lobby request's status", QtInfoMsg);
            co_return;
        }
        if (alive && answer)
            apply(JsonRead::text(*answer, "status").value_or(QString()));
    };
    GatewayCatchUp<InboxEvent>::Options options;
    options.onConnect = ports.onReconnect;
    _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(std::move(applyEvent), std::move(fetch), ports.events,
                                                             std::move(options));
}

MeetingLobbyFollower::~MeetingLobbyFollower()
{
    _alive.invalidate();
    _catchUp->dispose();
}

InstantMeetingPorts instantMeetingPorts(StateContainer& state, std::function<QCoro::Task<void>(CallSession, QString)> openCall,
                                        std::function<void(const QString&)> notice)
{
    QPointer<StateContainer> window(&state);
    auto service = meetingPortsService(state);
    InstantMeetingPorts ports;
    ports.search = activeWorkspaceSearch(state);
    ports.userId = [window]() -> std::optional<QString> {
        return window ? window->read(signedInUserIdProvider).state() : std::nullopt;
    };
    ports.createRoom = [window](QString title, QStringList memberIds) -> QCoro::Task<QString> {
        if (!window)
            throw std::runtime_error("the window closed");
        ConversationStarts::CreateRoomOptions options;
        options.name = title;
        const ChatRoom room
            = co_await window->read(chatProvider).actions().conversations().createChatRoom(std::move(memberIds), ChatRoomType::group, options);
        co_return room.id;
    };
    ports.createMeeting = [service](InstantMeetingRequest request) -> QCoro::Task<ScheduledCall> {
        ScheduledCallDraft draft;
        draft.roomId = request.roomId.value_or(QString());
        draft.participants = std::move(request.participants);
        draft.start = request.start;
        draft.title = std::move(request.title);
        const ScheduledCallService calls = service();
        co_return co_await calls.createScheduledCall(std::move(draft));
    };
    ports.startMeeting = [service](QString id) -> QCoro::Task<CallSession> {
        const ScheduledCallService calls = service();
        co_return co_await calls.startScheduledCall(std::move(id));
    };
    ports.refreshUpcoming = [window] {
        if (window && window->contains(meetingsProvider))
            spawn(window->read(meetingsProvider).fetchUpcoming(), "upcoming after an instant meeting");
    };
    ports.selectChat = [window](QString roomId) {
        if (window)
            spawn(window->read(chatProvider).opening().selectChat(std::move(roomId)), "open an instant meeting's room");
    };
    ports.openCall = [openCall](CallSession session, std::optional<QString> roomId, QString title) -> QCoro::Task<void> {
        if (!session.chatRoomId && roomId)
            session.chatRoomId = roomId;
        if (!session.callTitle)
            session.callTitle = title;
        if (openCall)
            co_await openCall(std::move(session), QStringLiteral("instant"));
    };
    ports.ringInvitees = [window](QString sessionId, QStringList inviteeIds) -> QCoro::Task<void> {
        SupabaseCallService* intents = window ? callIntentsOf(*window) : nullptr;
        if (!intents || inviteeIds.isEmpty())
            co_return;
        co_await intents->ringCallees(std::move(sessionId), std::move(inviteeIds));
    };
    ports.notice = std::move(notice);
    ports.clock = &windowClock(state);
    return ports;
}

QString instantMeetingFailureText(std::exception_ptr failure)
{
    if (const auto* error = failureAs<CommandRefusal>(failure))
        return error->text();
    return exceptionText(failure);
}

void followLiveCapture(StateContainer& state, QObject* owner, std::function<void(bool recording)> recording)
{
    AccountSession* session = state.session();
    if (!session) {
        recording(false);
        return;
    }
    MeetingCaptureService& capture = MeetingCaptureService::of(*session);
    recording(capture.liveCapture().has_value());
    QPointer<MeetingCaptureService> held(&capture);
    QObject::connect(&capture, &MeetingCaptureService::liveCaptureChanged, owner, [held, recording] {
        if (held)
            recording(held->liveCapture().has_value());
    });
}

} // namespace tolvik
