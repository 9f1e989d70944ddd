#include "services/gateway/chat_inbox_router.h"

#include "services/gateway/chat_gateway.h"

#include <QPointer>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

struct InboxRouterRow
{
    std::vector<std::string> kinds;
    InboxStream stream;
};

// The kinds the application knows, in the order they are tested; "calls."
// and "ai_cap.changed" are told apart in streamFor.
const std::array<InboxRouterRow, 40>& inboxRouterTable()
{
    static const std::array<InboxRouterRow, 40> table{{
        {{"calls.knock"}, InboxStream::callKnocks},
        {{"notify.alert"}, InboxStream::alerts},
        {{"meetings.meeting"}, InboxStream::meetings},
        {{"meetings.invites"}, InboxStream::meetingInvites},
        {{"team.member", "team.invite"}, InboxStream::teams},
        {{"notifications.created", "notifications.read"}, InboxStream::notifications},
        {{"client.floor_changed"}, InboxStream::clientFloor},
        {{"agent.run"}, InboxStream::agentRuns},
        {{"marketplace.changed"}, InboxStream::marketplace},
        {{"companion.changed"}, InboxStream::companion},
        {{"contact.request_changed"}, InboxStream::contactRequests},
        {{"whatsapp.qr", "whatsapp.session_changed", "whatsapp.selection_changed"}, InboxStream::whatsapp},
        {{"meetings.join_request"}, InboxStream::meetingJoinRequests},
        {{"calendar.changed"}, InboxStream::calendar},
        {{"meeting.capture.started", "meeting.capture.ended", "meeting.transcript.updated"}, InboxStream::meetingCaptures},
        {{"assistant_home.changed"}, InboxStream::assistantHome},
        {{"server_admin.changed"}, InboxStream::serverAdmin},
        {{"attention.changed"}, InboxStream::attention},
        {{"embed.people_changed"}, InboxStream::embedPeople},
        {{"computer.changed", "execution_request.changed", "execution.changed", "execution.attention",
          "execution.workspace", "computer.enrollment_changed"},
         InboxStream::computers},
        {{"preferences.changed"}, InboxStream::preferences},
        {{"integration.connected"}, InboxStream::integrations},
        {{"import.progress"}, InboxStream::imports},
        {{"entity_drafts.changed"}, InboxStream::entityDrafts},
        {{"time.changed"}, InboxStream::timeChanges},
        {{"reward.granted", "wallet.changed"}, InboxStream::wallet},
        {{"cycles.changed"}, InboxStream::cycles},
        {{"chat.message", "chat.message.updated", "chat.message.deleted", "chat.message.placed", "chat.message.moved",
          "chat.message.unplaced", "chat.message.dismissed"},
         InboxStream::messages},
        {{"chat.receipt"}, InboxStream::receipts},
        {{"chat.typing"}, InboxStream::typing},
        {{"chat.agent.turn"}, InboxStream::agentTurns},
        {{"chat.agent.budget"}, InboxStream::agentBudgets},
        {{"chat.reaction"}, InboxStream::reactions},
        {{"chat.room"}, InboxStream::rooms},
        {{"chat.participant"}, InboxStream::participants},
        {{"chat.roster"}, InboxStream::rosters},
        {{"chat.poll"}, InboxStream::polls},
        {{"chat.counts"}, InboxStream::counts},
        {{"notification.dismiss"}, InboxStream::dismissals},
        {{"chat.star"}, InboxStream::stars},
    }};
    return table;
}

using InboxRouterSignal = void (ChatInboxRouter::*)(const InboxEvent&);

// Indexed by InboxStream.
constexpr std::array<InboxRouterSignal, 43> kInboxRouterSignals{
    &ChatInboxRouter::callKnocks,     &ChatInboxRouter::calls,          &ChatInboxRouter::alerts,
    &ChatInboxRouter::meetings,       &ChatInboxRouter::meetingInvites, &ChatInboxRouter::teams,
    &ChatInboxRouter::notifications,  &ChatInboxRouter::clientFloor,    &ChatInboxRouter::agentRuns,
    &ChatInboxRouter::marketplace,    &ChatInboxRouter::companion,      &ChatInboxRouter::contactRequests,
    &ChatInboxRouter::whatsapp,       &ChatInboxRouter::meetingJoinRequests, &ChatInboxRouter::calendar,
    &ChatInboxRouter::meetingCaptures, &ChatInboxRouter::assistantHome, &ChatInboxRouter::workspaceAiCap,
    &ChatInboxRouter::aiCap,          &ChatInboxRouter::serverAdmin,    &ChatInboxRouter::attention,
    &ChatInboxRouter::embedPeople,    &ChatInboxRouter::computers,      &ChatInboxRouter::preferences,
    &ChatInboxRouter::integrations,   &ChatInboxRouter::imports,        &ChatInboxRouter::entityDrafts,
    &ChatInboxRouter::timeChanges,    &ChatInboxRouter::wallet,         &ChatInboxRouter::cycles,
    &ChatInboxRouter::messages,       &ChatInboxRouter::receipts,       &ChatInboxRouter::typing,
    &ChatInboxRouter::agentTurns,     &ChatInboxRouter::agentBudgets,   &ChatInboxRouter::reactions,
    &ChatInboxRouter::rooms,          &ChatInboxRouter::participants,   &ChatInboxRouter::rosters,
    &ChatInboxRouter::polls,          &ChatInboxRouter::counts,         &ChatInboxRouter::dismissals,
    &ChatInboxRouter::stars,
};

const QString& inboxRouterChatPrefix()
{
    static const QString prefix = QStringLiteral("chat:");
    return prefix;
}

} // namespace

ChatInboxRouter::ChatInboxRouter(ChatGateway* gateway, QObject* parent)
    : QObject(parent)
    , _gateway(gateway)
{
}

ChatInboxRouter::~ChatInboxRouter()
{
    stop();
}

void ChatInboxRouter::start(const QString& userId)
{
    if (_userId == userId && _inbox)
        return;
    stop();
    _userId = userId;
    if (!_gateway) {
        // Nothing to listen to: only route()'s frames go out. Marked started for the same user.
        _inbox = [] {};
        return;
    }
    QPointer<ChatInboxRouter> self(this);
    _inbox = _gateway->listenInbox(userId, [self, userId](const QString& kind, const QString& scope, const Json& data) {
        if (self)
            self->route(kind, scope, data, userId);
    });
    auto system = [self](const QString& kind, const QString& scope, const Json& data) {
        if (self)
            self->route(kind, scope, data, std::nullopt);
    };
    _clientFloor = _gateway->listenTopic(QString::fromLatin1(kClientFloorTopic), system);
    _aiCapTopic = _gateway->listenTopic(QString::fromLatin1(kAiCapTopic), system);
}

void ChatInboxRouter::startForCurrentUser()
{
    if (!_gateway)
        return;
    if (const std::optional<QString> userId = _gateway->userId())
        start(*userId);
}

void ChatInboxRouter::stop()
{
    for (std::function<void()>* cancel : {&_inbox, &_clientFloor, &_aiCapTopic}) {
        if (auto fn = std::exchange(*cancel, nullptr))
            fn();
    }
    _userId.reset();
}

std::optional<InboxStream> ChatInboxRouter::streamFor(const QString& kind, const Json& data)
{
    const std::string text = kind.toStdString();
    // Rows 1 and 2: the knock first, then every other call kind by prefix.
    if (text == "calls.knock")
        return InboxStream::callKnocks;
    if (kind.startsWith(QLatin1String("calls.")))
        return InboxStream::calls;
    if (text == "ai_cap.changed") {
        const auto scope = data.is_object() ? data.find("scope") : data.end();
        const bool workspace = data.is_object() && scope != data.end() && scope->is_string()
            && scope->get<std::string>() == "workspace";
        return workspace ? InboxStream::workspaceAiCap : InboxStream::aiCap;
    }
    for (const InboxRouterRow& row : inboxRouterTable()) {
        for (const std::string& known : row.kinds) {
            if (text == known)
                return row.stream;
        }
    }
    return std::nullopt;
}

void ChatInboxRouter::route(const QString& kind, const QString& scope, const Json& data,
                            const std::optional<QString>& recipientId)
{
    const std::optional<InboxStream> stream = streamFor(kind, data);
    if (!stream)
        return;
    InboxEvent event{kind, scope.startsWith(inboxRouterChatPrefix()) ? scope.mid(inboxRouterChatPrefix().size()) : QString(),
                     data.is_object() ? data : Json::object(), recipientId};
    if (*stream >= InboxStream::messages && event.roomId.isEmpty())
        return;
    // A snapshot taken before this message must never be applied after it.
    if (_gateway && kind == QLatin1String("chat.message"))
        static_cast<void>(_gateway->takeStateSnapshot());
    publish(*stream, event);
}

void ChatInboxRouter::publish(InboxStream stream, const InboxEvent& event)
{
    (this->*kInboxRouterSignals[size_t(stream)])(event);
}

std::function<void()> listenToInboxStream(ChatInboxRouter& router, InboxStreamSignal stream,
                                          std::function<void(const InboxEvent&)> sink)
{
    const QMetaObject::Connection connection = QObject::connect(&router, stream, &router, std::move(sink));
    return [connection] { QObject::disconnect(connection); };
}

std::function<std::function<void()>(std::function<void(int)>)> inboxStreamTicks(ChatInboxRouter& router,
                                                                               InboxStreamSignal stream)
{
    QPointer<ChatInboxRouter> guard(&router);
    return [guard, stream](std::function<void(int)> sink) -> std::function<void()> {
        if (!guard)
            return [] {};
        return listenToInboxStream(*guard, stream, [sink = std::move(sink)](const InboxEvent&) { sink(0); });
    };
}

} // namespace tolvik
