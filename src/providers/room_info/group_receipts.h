#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvik {

class ChatDatabaseHelper;
class ChatInboxRouter;
class ChatService;
struct InboxEvent;

// Message id -> the ids of the members a group message reached (read or delivered).
using GroupReceiptMap = QMap<QString, QSet<QString>>;

enum class GroupReceiptKind
{
    read,
    delivered,
};

// One group room's receipts of one kind: the chat cache's copy, the backend's
// answers for the batches the message list asks for, and the live receipt
// events of the signed-in user's inbox. Sets only ever grow.
class GroupReceiptsNotifier : public StateNotifier<GroupReceiptMap>
{
public:
    // `service` and `cache` none: signed out, so only merged sets are held (nothing is asked or
    // cached). `router` none: the process's.
    GroupReceiptsNotifier(QString roomId, GroupReceiptKind kind, ChatService* service, ChatDatabaseHelper* cache,
                          ChatInboxRouter* router = nullptr);
    ~GroupReceiptsNotifier() override;

    const QString& roomId() const { return _roomId; }
    GroupReceiptKind kind() const { return _kind; }
    // "read" or "delivery": the kind of this holder's rows in the chat cache.
    QString cacheKind() const;

    // Ids not asked before are marked asked at once, hydrated from the cache,
    // then read from the backend. A failed read publishes nothing for them and
    // lets a later call ask again. Callers need not wait.
    [[nodiscard]] QCoro::Task<void> fetchFor(QStringList messageIds);
    // Adds the user ids of `receipts` to what is held (one new state); nothing is cached.
    void merge(const GroupReceiptMap& receipts);

protected:
    void onDispose() override;

private:
    [[nodiscard]] QCoro::Task<void> hydrateFromCache(QStringList messageIds);
    // Joins each id's incoming set into what is held: one new state when an id
    // is new or its set grew; every non-empty joined set cached in one write,
    // without waiting.
    void mergeMany(const GroupReceiptMap& incoming);
    void onInboxReceipt(const InboxEvent& event);
    bool accepts(const QString& receiptKind) const;

    QString _roomId;
    GroupReceiptKind _kind;
    ChatService* _service;
    ChatDatabaseHelper* _cache;
    QSet<QString> _asked;
    QMetaObject::Connection _subscription;
    AliveToken _alive;
};

// Who has read each message of a group room ("read" receipts only).
class GroupReadReceiptsNotifier final : public GroupReceiptsNotifier
{
public:
    GroupReadReceiptsNotifier(QString roomId, ChatService* service, ChatDatabaseHelper* cache,
                              ChatInboxRouter* router = nullptr)
        : GroupReceiptsNotifier(std::move(roomId), GroupReceiptKind::read, service, cache, router)
    {
    }
};

// Who has received each message of a group room: a reader has received too.
class GroupDeliveryReceiptsNotifier final : public GroupReceiptsNotifier
{
public:
    GroupDeliveryReceiptsNotifier(QString roomId, ChatService* service, ChatDatabaseHelper* cache,
                                  ChatInboxRouter* router = nullptr)
        : GroupReceiptsNotifier(std::move(roomId), GroupReceiptKind::delivered, service, cache, router)
    {
    }
};

// One holder per room id while something listens to it: a room no longer shown lets its
// holders go, and the next open hydrates them again from the chat cache and the backend.
extern const FamilyProvider<GroupReadReceiptsNotifier, QString> groupReadReceiptsProvider;
extern const FamilyProvider<GroupDeliveryReceiptsNotifier, QString> groupDeliveryReceiptsProvider;

} // namespace tolvik
