#include "providers/meetings/meeting_invitations.h"

#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

#include <stdexcept>

namespace tolvik {

QCoro::Task<MeetingInviteSend> postMeetingInvitation(QPointer<StateContainer> window, QString userId, QString message)
{
    if (!window)
        co_return MeetingInviteSend::stopped;
    ChatNotifier& chat = window->read(chatProvider);
    auto creating = chat.actions().conversations().createChatRoom({userId}, ChatRoomType::direct, {});
    const ChatRoom room = co_await std::move(creating);
    AccountSession* session = window ? sessionOf(*window) : nullptr;
    if (!window || !session)
        co_return MeetingInviteSend::stopped;
    const std::optional<SendOrigin> origin = window->read(chatProvider).actions().sends().originIn(room.id, session->userId());
    if (!origin)
        co_return MeetingInviteSend::stopped;
    auto posting = window->read(chatProvider).actions().sends().postWritten(*origin, message);
    const DirectSend<ChatMessage> sent = co_await std::move(posting);
    if (sent.result)
        co_return MeetingInviteSend::sent;
    if (sent.keepResult && (*sent.keepResult == KeepResult::saved || *sent.keepResult == KeepResult::alreadySent))
        co_return MeetingInviteSend::kept;
    throw std::runtime_error("it couldn't be kept to send later");
}

QCoro::Task<void> emailMeetingInvitation(QPointer<StateContainer> window, QString meetingId, QString address)
{
    AccountSession* session = window ? sessionOf(*window) : nullptr;
    if (!session)
        throw CommandRefusal::notSignedIn();
    // Through the window's meetings, so the meeting it holds lists the guest once sent.
    co_await window->read(meetingsProvider).inviteByEmail(std::move(meetingId), std::move(address));
}

QCoro::Task<std::optional<ScheduledCall>> readMeetingById(QPointer<StateContainer> window, QString meetingId)
{
    AccountSession* session = window ? sessionOf(*window) : nullptr;
    if (!session)
        co_return std::nullopt;
    // A copy keeps the request's client alive should the account sign out meanwhile.
    const ScheduledCallService service = ScheduledCallService::of(*session);
    try {
        co_return co_await service.getScheduledCallById(std::move(meetingId));
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

Scheduler& meetingInviteScheduler(StateContainer& window)
{
    if (ProcessContext* process = window.process())
        return process->scheduler;
    return sessionOrNoAccount(window)->process().scheduler;
}

} // namespace tolvik
