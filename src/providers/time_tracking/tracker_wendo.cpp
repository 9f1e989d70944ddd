#include "providers/time_tracking/tracker_wendo.h"

#include "core/chat/mention_tokens.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/ask_wendo/ask_wendo.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/chat/room_removals.h"
#include "services/session/account_session.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <algorithm>

namespace tolvik {

namespace {

const QString kTrackerThreadPrefix = QStringLiteral("Time tracker \u00b7 ");

[[noreturn]] void trackerWendoNotReady()
{
    throw TrackerWendoStateError(QStringLiteral("Wendo isn't ready yet. Try again in a moment."));
}

[[noreturn]] void trackerWendoNoThread()
{
    throw TrackerWendoStateError(QStringLiteral("Couldn't start the conversation."));
}

StandaloneThreadRequest trackerThreadRequest(const QString& parentId, const QString& actorId, const QString& name)
{
    StandaloneThreadRequest request;
    request.parentRoomId = parentId;
    request.isPrivate = true;
    request.seatActorIds = QStringList{actorId};
    request.name = name;
    return request;
}

Json trackerTurnEnvelope(const QList<TrackerChip>& chips, const Json& data,
                        const std::function<Json(const TrackerChip&)>& refOf)
{
    Json refs = Json::object();
    for (const TrackerChip& chip : chips) {
        if (chip.ref)
            refs[chip.ref->toStdString()] = refOf ? refOf(chip) : chip.toJson();
    }
    Json context = Json::object();
    context["kind"] = "time_tracker";
    context["data"] = data;
    context["refs"] = std::move(refs);
    return context;
}

} // namespace

QString trackerWendoText(const QString& content)
{
    QString out;
    qsizetype at = 0;
    for (const MentionToken& token : parseMentionTokens(content)) {
        out += content.mid(at, token.start - at);
        if (!(token.kind == QLatin1String("agent") && token.start == 0))
            out += token.label;
        at = token.end;
    }
    out += content.mid(at);
    return out.trimmed();
}

TrackerWendo::TrackerWendo(StateContainer& container, std::function<void()> onChange, TrackerWendoHost host)
    : _container(&container), _onChange(std::move(onChange)), _host(std::move(host))
{
    // The thread is the account's private conversation: the next account must not see or post into it.
    QPointer<TrackerWendo> self(this);
    AccountSlots& target = _host.slots ? *_host.slots : AccountSlots::instance();
    _removeReset = target.add(AccountSlot::AiSettingsClear, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self)
            self->resetForAccountChange();
        co_return;
    });
}

TrackerWendo::~TrackerWendo()
{
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
    unfollow();
}

QString TrackerWendo::threadKey()
{
    return QStringLiteral("tracker.wendo_thread");
}

QString TrackerWendo::readKey()
{
    return QStringLiteral("tracker.wendo_read");
}

Preferences& TrackerWendo::preferences() const
{
    return _host.preferences ? *_host.preferences : Preferences::instance();
}

// The owner outlives accounts: it reads the window's account at each call.
ChatService& TrackerWendo::chatService() const
{
    if (_host.chatService)
        return *_host.chatService;
    if (!_container)
        throw NotSignedInException();
    return requireSession(*_container).chat();
}

std::optional<QString> TrackerWendo::signedInUserId() const
{
    if (!_container)
        return std::nullopt;
    const auto& user = _container->read(authProvider).state().user;
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

QString TrackerWendo::today() const
{
    return toLocalDateTime(Clock::instance().now()).date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TrackerWendo::changed()
{
    if (_onChange)
        _onChange();
}

QCoro::Task<void> TrackerWendo::load()
{
    Preferences& prefs = preferences();
    if (const std::optional<QString> read = prefs.getString(readKey()))
        _readAt = parseIsoLenient(*read);
    const std::optional<QString> stored = prefs.getString(threadKey());
    if (stored) {
        const QStringList parts = stored->split(QLatin1Char('|'));
        if (parts.size() == 2 && parts.first() == today() && !parts.last().isEmpty())
            follow(parts.last());
    }
    co_return;
}

QCoro::Task<ChatRoom> TrackerWendo::thread()
{
    if (!_container)
        throw AccountChangedException();
    StateContainer& container = *_container;
    const AccountCheck same = accountCheck(container);
    if (_threadId) {
        const QString wanted = *_threadId;
        for (const ChatRoom& room : container.read(roomsNotifierProvider).state().chatRooms) {
            if (room.id == wanted)
                co_return room;
        }
        const std::optional<ChatRoom> fetched = co_await hydrateRoom(container, wanted, _host.chatService);
        // The window (and these with it) may have closed meanwhile.
        if (!same())
            throw AccountChangedException();
        if (fetched)
            co_return *fetched;
    }
    const std::optional<QString> homeId = container.read(assistantRoomTargetIdProvider).state();
    const std::optional<QString> actorId = co_await container.read(ownAssistantProvider).resolveActorId();
    if (!homeId || !actorId)
        trackerWendoNotReady();
    if (!same())
        throw AccountChangedException();
    const QString name = kTrackerThreadPrefix + formatDate(Clock::instance().now(), QStringLiteral("MMMd"), _host.locale);
    StandaloneThreadRequest request = trackerThreadRequest(*homeId, *actorId, name);
    Json answer;
    if (_host.startStandaloneThread)
        answer = co_await _host.startStandaloneThread(std::move(request));
    else
        answer = co_await requireSession(*_container).api().startStandaloneThread(std::move(request));
    if (!same() || !_container)
        throw AccountChangedException();
    if (!answer.is_object() || !answer.contains("thread") || !answer["thread"].is_object())
        trackerWendoNoThread();
    const ChatRoom room = ChatRoom::fromMap(answer["thread"]);
    if (room.id.isEmpty())
        trackerWendoNoThread();
    _container->read(roomsNotifierProvider).addRoom(room);
    preferences().setString(threadKey(), today() + QLatin1Char('|') + room.id);
    follow(room.id);
    co_return room;
}

QCoro::Task<void> TrackerWendo::ask(QString text, QList<TrackerChip> chips, Json data,
                                    std::function<Json(const TrackerChip&)> refOf)
{
    if (!_container)
        throw AccountChangedException();
    const AccountCheck same = accountCheck(*_container);
    // These go with the window's state: only the check taken before says whether they still are.
    const QPointer<TrackerWendo> self(this);
    const ChatRoom room = co_await thread();
    if (!self || !_container || !same())
        throw AccountChangedException();
    const Json context = trackerTurnEnvelope(chips, data, refOf);
    co_await sendPromptToWendo(*_container, room, text.trimmed(), same, context);
}

void TrackerWendo::follow(const QString& roomId)
{
    if (_threadId == roomId || !_container)
        return;
    unfollow();
    _threadId = roomId;
    _cacheWatch = listen(_container->read(cachedMessagesForChatProvider(roomId)), this,
                         [this](const MessageList& list) { adopt(list.items); }, true);
    RoomRemovals* removals = _host.removals;
    if (!removals) {
        if (AccountSession* session = sessionOf(*_container))
            removals = &RoomRemovals::of(*session);
    }
    if (removals) {
        _removalWatch = QObject::connect(removals, &RoomRemovals::removed, this,
                                         [this, roomId](const RoomRemoval& removal) {
                                             if (removal.roomId != roomId || _threadId != roomId)
                                                 return;
                                             if (applyRoomRemoval(_store, removal, roomId))
                                                 changed();
                                         });
    }
    QPointer<TrackerWendo> self(this);
    auto hook = [self] {
        if (self)
            spawn(self->readNewest(), "tracker wendo reconnect");
    };
    if (_host.onReconnect)
        _offReconnect = _host.onReconnect(hook);
    else if (AccountSession* session = sessionOf(*_container))
        _offReconnect = session->gateway().onReconnect(hook);
    spawn(readNewest(), "tracker wendo follow");
}

void TrackerWendo::unfollow()
{
    QObject::disconnect(_cacheWatch);
    QObject::disconnect(_removalWatch);
    if (auto off = std::exchange(_offReconnect, nullptr))
        off();
    _store.clear();
    _threadId.reset();
}

void TrackerWendo::adopt(const QList<ChatMessage>& messages)
{
    bool upserted = false;
    QSet<QString> ids;
    for (const ChatMessage& message : messages) {
        ids.insert(message.id);
        const std::optional<ChatMessage> held = _store.getById(message.id);
        if (!held || !(*held == message)) {
            _store.upsert(message);
            upserted = true;
        }
    }
    if (upserted)
        changed();
    const QList<ChatMessage> stored = _store.toList();
    const bool lost = std::any_of(stored.begin(), stored.end(),
                                  [&ids](const ChatMessage& message) { return !ids.contains(message.id); });
    if (lost)
        spawn(readNewest(), "tracker wendo refill");
}

QCoro::Task<void> TrackerWendo::readNewest()
{
    if (!_threadId || _reading)
        co_return;
    const QString asked = *_threadId;
    _reading = true;
    QPointer<TrackerWendo> self(this);
    std::optional<QList<ChatMessage>> newest;
    try {
        newest = co_await chatService().getNewestMessages(asked, kNewestFetch);
    } catch (const std::exception& error) {
        logWarning("tracker.wendo", QStringLiteral("Reading the tracker thread failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    _reading = false;
    if (!newest || newest->isEmpty() || _threadId != asked || !_container)
        co_return;
    _store.upsertAll(*newest);
    // The cache gets the store's list; adopting it back changes nothing.
    _container->read(messageCacheNotifierProvider).setCacheFor(asked, _store.toList());
    changed();
}

QList<TrackerWendoLine> TrackerWendo::lines() const
{
    const std::optional<QString> userId = signedInUserId();
    ApprovalDecisions decisions;
    if (_container)
        decisions = _container->read(approvalDecisionsProvider).state();
    QList<ChatMessage> messages = _store.toList();
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
    if (messages.size() > kShownLines)
        messages = messages.mid(messages.size() - kShownLines);
    QList<TrackerWendoLine> lines;
    for (const ChatMessage& message : messages) {
        const QString text = trackerWendoText(message.content);
        if (text.isEmpty())
            continue;
        TrackerWendoLine line;
        line.id = message.id;
        line.mine = userId && message.senderId == *userId;
        line.text = text;
        const QString sender = message.senderName.trimmed();
        line.name = line.mine ? QStringLiteral("You") : (sender.isEmpty() ? QStringLiteral("Wendo") : sender);
        line.at = message.createdAt;
        for (const ChatMessageAction& action : message.actions.value_or(QList<ChatMessageAction>())) {
            const bool approve = action.verb() == QLatin1String("approve");
            if (!action.approvalId() || (!approve && action.verb() != QLatin1String("reject")))
                continue;
            const QString& approvalId = *action.approvalId();
            if (_decidedIds.contains(approvalId) || decisions.decisionOf(approvalId))
                continue;
            line.actions.append(TrackerWendoAction{approvalId, action.label(), approve,
                                                   action.style() == QStringLiteral("primary")});
        }
        lines.append(line);
    }
    return lines;
}

bool TrackerWendo::working() const
{
    const QList<ChatMessage> messages = _store.toList();
    if (messages.isEmpty())
        return false;
    const ChatMessage* newest = &messages.first();
    for (const ChatMessage& message : messages) {
        if (message.createdAt >= newest->createdAt)
            newest = &message;
    }
    const std::optional<QString> userId = signedInUserId();
    return userId && newest->senderId == *userId;
}

void TrackerWendo::markRead(Instant at)
{
    if (_readAt && at <= *_readAt)
        return;
    _readAt = at;
    changed();
    preferences().setString(readKey(), formatWireTime(at));
}

void TrackerWendo::decided(const QString& approvalId)
{
    _decidedIds.insert(approvalId);
    changed();
}

void TrackerWendo::resetForAccountChange()
{
    unfollow();
    _readAt.reset();
    _decidedIds.clear();
    Preferences& prefs = preferences();
    prefs.remove(threadKey());
    prefs.remove(readKey());
    changed();
}

} // namespace tolvik
