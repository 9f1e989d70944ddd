#include "providers/room_info/group_receipts.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_sync_state_store.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

namespace {

QString groupReceiptKindText(GroupReceiptKind kind)
{
    return kind == GroupReceiptKind::read ? QStringLiteral("read") : QStringLiteral("delivered");
}

GroupReceiptMap groupReceiptsFromLists(const QMap<QString, QStringList>& lists)
{
    GroupReceiptMap map;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        map.insert(it.key(), QSet<QString>(it.value().cbegin(), it.value().cend()));
    return map;
}

} // namespace

GroupReceiptsNotifier::GroupReceiptsNotifier(QString roomId, GroupReceiptKind kind, ChatService* service,
                                             ChatDatabaseHelper* cache)
    : StateNotifier(GroupReceiptMap{}), _roomId(std::move(roomId)), _kind(kind), _service(service), _cache(cache)
{
}

GroupReceiptsNotifier::~GroupReceiptsNotifier()
{
    *_alive = false;
}

void GroupReceiptsNotifier::onDispose()
{
    *_alive = false;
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

void GroupReceiptsNotifier::fetchFor(const QStringList& messageIds)
{
    QStringList fresh;
    for (const QString& id : messageIds) {
        if (!id.isEmpty() && !_fetched.contains(id)) {
            _fetched.insert(id);
            fresh.append(id);
        }
    }
    if (!fresh.isEmpty())
        spawn(load(std::move(fresh)), "group receipts");
}

QCoro::Task<void> GroupReceiptsNotifier::load(QStringList messageIds)
{
    const std::shared_ptr<bool> alive = _alive;
    ChatDatabaseHelper& cache = _cache ? *_cache : ChatDatabaseHelper::instance();
    ChatService& service = _service ? *_service : ChatService::instance();
    const QString roomId = _roomId;
    const QString kind = groupReceiptKindText(_kind);
    try {
        const auto cached = co_await cache.syncState().getGroupReceiptsForMessages(roomId, kind, messageIds);
        if (!*alive)
            co_return;
        merge(groupReceiptsFromLists(cached));
    } catch (...) {
        // The backend's answer still comes.
    }
    ChatService::ReceiptUserIds fetched;
    if (_kind == GroupReceiptKind::read)
        fetched = co_await service.getAllReadReceiptsForMessages(roomId, messageIds);
    else
        fetched = co_await service.getAllDeliveryReceiptsForMessages(roomId, messageIds);
    if (!*alive)
        co_return;
    merge(fetched);
    for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
        if (!it.value().isEmpty())
            spawn(cache.syncState().upsertGroupReceipts(roomId, it.key(), kind, QStringList(it.value().cbegin(),
                                                                                          it.value().cend())),
                  "group receipts cache");
    }
}

const FamilyProvider<GroupReceiptsNotifier, QString> groupReadReceiptsProvider{
    "groupReadReceiptsProvider", [](StateContainer&, const QString& roomId) {
        return std::make_unique<GroupReceiptsNotifier>(roomId, GroupReceiptKind::read);
    }};

const FamilyProvider<GroupReceiptsNotifier, QString> groupDeliveryReceiptsProvider{
    "groupDeliveryReceiptsProvider", [](StateContainer&, const QString& roomId) {
        return std::make_unique<GroupReceiptsNotifier>(roomId, GroupReceiptKind::delivered);
    }};

} // namespace tolvik
