#include "providers/room_info/group_receipts.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_sync_state_store.h"
#include "providers/session/account_session_provider.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <optional>

namespace tolvik {

namespace {

// The incoming set of one fetched id: the delivery holder counts readers as receivers.
QSet<QString> groupReceiptsIncoming(const ChatService::ReceiptUserSets& answer, GroupReceiptKind kind,
                                    const QString& messageId)
{
    QSet<QString> incoming = answer.read.value(messageId);
    if (kind == GroupReceiptKind::delivered)
        incoming.unite(answer.delivered.value(messageId));
    return incoming;
}

} // namespace

GroupReceiptsNotifier::GroupReceiptsNotifier(QString roomId, GroupReceiptKind kind, ChatService* service,
                                             ChatDatabaseHelper* cache, ChatInboxRouter* router)
    : StateNotifier(GroupReceiptMap{}), _roomId(std::move(roomId)), _kind(kind), _service(service), _cache(cache)
{
    // No router (signed out): no live receipt reaches the holder.
    if (router) {
        router->startForCurrentUser();
        _subscription = connect(router, &ChatInboxRouter::receipts, this,
                                [this](const InboxEvent& event) { onInboxReceipt(event); });
    }
}

GroupReceiptsNotifier::~GroupReceiptsNotifier()
{
    _alive.invalidate();
    disconnect(_subscription);
}

void GroupReceiptsNotifier::onDispose()
{
    disconnect(_subscription);
    _alive.invalidate();
}

QString GroupReceiptsNotifier::cacheKind() const
{
    return _kind == GroupReceiptKind::read ? QStringLiteral("read") : QStringLiteral("delivery");
}

bool GroupReceiptsNotifier::accepts(const QString& receiptKind) const
{
    if (receiptKind == QLatin1String("read"))
        return true;
    return _kind == GroupReceiptKind::delivered && receiptKind == QLatin1String("delivered");
}

void GroupReceiptsNotifier::merge(const GroupReceiptMap& receipts)
{
    if (isDisposed())
        return;
    GroupReceiptMap next = state();
    for (auto it = receipts.cbegin(); it != receipts.cend(); ++it) {
        if (!it.value().isEmpty())
            next[it.key()].unite(it.value());
    }
    setState(std::move(next));
}

void GroupReceiptsNotifier::mergeMany(const GroupReceiptMap& incoming)
{
    if (isDisposed() || incoming.isEmpty())
        return;
    // One copy of the map and one state however many ids a frame or an answer carries.
    std::optional<GroupReceiptMap> next;
    QMap<QString, QStringList> toCache;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const GroupReceiptMap& current = next ? *next : state();
        const auto held = current.constFind(it.key());
        QSet<QString> joined = held != current.cend() ? *held : QSet<QString>{};
        joined.unite(it.value());
        const bool grew = held == current.cend() || joined.size() > held->size();
        // The cache joins what it is given with what it holds.
        if (!joined.isEmpty())
            toCache.insert(it.key(), QStringList(joined.cbegin(), joined.cend()));
        if (grew) {
            if (!next)
                next = state();
            next->insert(it.key(), std::move(joined));
        }
    }
    if (next)
        setState(std::move(*next));
    if (!toCache.isEmpty() && _cache)
        spawn(_cache->syncState().upsertGroupReceiptsBatch(_roomId, cacheKind(), std::move(toCache)),
              "group receipts cache");
}

QCoro::Task<void> GroupReceiptsNotifier::fetchFor(QStringList messageIds)
{
    if (messageIds.isEmpty() || !_service || !_cache)
        co_return;
    QStringList kept;
    for (const QString& id : std::as_const(messageIds)) {
        if (!id.isEmpty() && !_asked.contains(id) && !kept.contains(id))
            kept.append(id);
    }
    if (kept.isEmpty())
        co_return;
    // Marked before the first wait: an overlapping call asks for none of these.
    for (const QString& id : std::as_const(kept))
        _asked.insert(id);

    const AliveGuard alive = _alive.guard();
    co_await hydrateFromCache(kept);
    if (!alive)
        co_return;

    std::optional<ChatService::ReceiptUserSets> answer;
    try {
        answer = co_await _service->getReceiptUserSetsForMessages(_roomId, kept);
    } catch (const std::exception&) {
        answer.reset(); // told apart from "nobody" below
    }
    if (!alive)
        co_return;
    if (!answer) {
        // A failed read is not "nobody yet": publish nothing and let a later batch ask again.
        for (const QString& id : std::as_const(kept))
            _asked.remove(id);
        co_return;
    }
    GroupReceiptMap incoming;
    for (const QString& id : std::as_const(kept))
        incoming.insert(id, groupReceiptsIncoming(*answer, _kind, id));
    mergeMany(incoming);
}

QCoro::Task<void> GroupReceiptsNotifier::hydrateFromCache(QStringList messageIds)
{
    const AliveGuard alive = _alive.guard();
    QMap<QString, QStringList> cached;
    try {
        cached = co_await _cache->syncState().getGroupReceiptsForMessages(_roomId, cacheKind(), messageIds);
    } catch (const std::exception&) {
        cached.clear(); // a failed cache read counts as an empty cache
    }
    if (!alive || cached.isEmpty() || isDisposed())
        co_return;
    GroupReceiptMap next = state();
    bool changed = false;
    for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
        const auto held = next.constFind(it.key());
        QSet<QString> joined = held != next.cend() ? *held : QSet<QString>{};
        joined.unite(QSet<QString>(it.value().cbegin(), it.value().cend()));
        if (held != next.cend() && joined.size() <= held->size())
            continue;
        next.insert(it.key(), joined);
        changed = true;
    }
    if (changed)
        setState(std::move(next));
}

void GroupReceiptsNotifier::onInboxReceipt(const InboxEvent& event)
{
    if (isDisposed() || event.roomId != _roomId)
        return;
    const std::optional<QString> kind = JsonRead::text(event.data, "kind");
    if (!kind || !accepts(*kind))
        return;
    const std::optional<QString> userId = JsonRead::text(event.data, "user_id");
    const Json* ids = JsonRead::field(event.data, "message_ids");
    if (!userId || userId->isEmpty() || !ids || !ids->is_array())
        return;
    // One user's receipt can name every message of a catch-up, and a burst brings one receipt per
    // message: the user joins each set in the held map, which is neither copied nor compared whole
    // (sets only grow, so a set that grew is a change), and every set that grew is cached in one write.
    QMap<QString, QStringList> toCache;
    editState([&](GroupReceiptMap& held) {
        for (const Json& element : *ids) {
            const std::optional<QString> messageId = JsonRead::text(element);
            if (!messageId)
                continue;
            const auto known = std::as_const(held).constFind(*messageId);
            if (known != held.cend() && known->contains(*userId))
                continue;
            QSet<QString>& joined = held[*messageId];
            joined.insert(*userId);
            toCache.insert(*messageId, QStringList(joined.cbegin(), joined.cend()));
        }
        return !toCache.isEmpty();
    });
    if (!toCache.isEmpty() && _cache)
        spawn(_cache->syncState().upsertGroupReceiptsBatch(_roomId, cacheKind(), std::move(toCache)),
              "group receipts cache");
}

const FamilyProvider<GroupReadReceiptsNotifier, QString> groupReadReceiptsProvider{
    "groupReadReceiptsProvider", [](StateContainer& container, const QString& roomId) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<GroupReadReceiptsNotifier>(roomId, session ? &session->chat() : nullptr,
                                                           session ? &session->chatDatabase() : nullptr,
                                                           session ? &session->inboxRouter() : nullptr);
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<GroupDeliveryReceiptsNotifier, QString> groupDeliveryReceiptsProvider{
    "groupDeliveryReceiptsProvider", [](StateContainer& container, const QString& roomId) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<GroupDeliveryReceiptsNotifier>(roomId, session ? &session->chat() : nullptr,
                                                               session ? &session->chatDatabase() : nullptr,
                                                               session ? &session->inboxRouter() : nullptr);
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
