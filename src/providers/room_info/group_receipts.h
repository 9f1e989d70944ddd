#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;

// Message id -> the ids of the members a group message reached (read or delivered).
using GroupReceiptMap = QMap<QString, QSet<QString>>;

enum class GroupReceiptKind
{
    read,
    delivered,
};

// One group room's receipts of one kind: the chat cache's copy first, then
// the backend's, merged (user ids are only ever added).
class GroupReceiptsNotifier final : public StateNotifier<GroupReceiptMap>
{
public:
    // `service`/`cache` none: the process instances.
    GroupReceiptsNotifier(QString roomId, GroupReceiptKind kind, ChatService* service = nullptr,
                          ChatDatabaseHelper* cache = nullptr);
    ~GroupReceiptsNotifier() override;

    // Started, not awaited: ids not asked before are marked asked, their cached
    // receipts loaded, then the backend's fetched, merged and cached. Nothing
    // for an empty list.
    void fetchFor(const QStringList& messageIds);
    // Adds the user ids of `receipts` to what is held.
    void merge(const GroupReceiptMap& receipts);

protected:
    void onDispose() override;

private:
    [[nodiscard]] QCoro::Task<void> load(QStringList messageIds);

    QString _roomId;
    GroupReceiptKind _kind;
    ChatService* _service;
    ChatDatabaseHelper* _cache;
    QSet<QString> _fetched;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const FamilyProvider<GroupReceiptsNotifier, QString> groupReadReceiptsProvider;
extern const FamilyProvider<GroupReceiptsNotifier, QString> groupDeliveryReceiptsProvider;

} // namespace tolvik
