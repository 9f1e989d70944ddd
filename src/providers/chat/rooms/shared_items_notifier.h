#pragma once

#include "models/chat/media/shared_item.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/link_preview/internal_link_preview_cache.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Item key -> the item, or none when the backend was asked and did not return it.
// A key without an entry has not been answered yet.
using SharedItemsMap = QMap<QString, std::optional<SharedItem>>;

// The reference of a key ("task:", "document:" or "meeting:" and a non-empty id), or none.
std::optional<SharedItemRef> sharedItemRefFromKey(const QString& key);

// What the reader reaches outside; tests pass their own.
struct SharedItemsSources
{
    // Reads items of these references; none on failure.
    std::function<QCoro::Task<std::optional<QList<Json>>>(QList<SharedItemRef>)> reader;
    // Registers a hook run at every reconnection of the realtime gateway; answers its remover.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    // Registers a handler of changed item keys; answers its remover.
    std::function<std::function<void()>(std::function<void(const QString& key)>)> changes;
    InternalLinkPreviewCache cache;
};

// The one reader of shared items (tasks, documents, meetings) of a window:
// screens `want` and `release` items and watch the map; reads of one event-loop
// turn go out together, 50 references a request, answers are cached per user,
// and an item is read again when it changes or the gateway reconnects.
class SharedItemsNotifier final : public StateNotifier<SharedItemsMap>
{
public:
    static constexpr int kBatchSize = 50;

    explicit SharedItemsNotifier(SharedItemsSources sources);
    ~SharedItemsNotifier() override;

    // Starts over for this user (nothing happens when it is the same one).
    void setUser(const std::optional<QString>& userId);
    void want(const QList<SharedItemRef>& references);
    void release(const QList<SharedItemRef>& references);
    // A change of the item under that key: read again when held.
    void itemChanged(const QString& key);
    // Keys with a current interest (for screens and tests).
    bool isWanted(const QString& key) const { return _wants.contains(key); }

protected:
    void onDispose() override;

private:
    void build();
    void teardown();
    void restore(const QString& userId);
    void ask(const QList<SharedItemRef>& references);
    void flush(int generation);
    [[nodiscard]] QCoro::Task<void> read(QList<SharedItemRef> references, int generation);
    void onReconnect();

    SharedItemsSources _sources;
    std::optional<QString> _userId;
    bool _built = false;
    int _generation = 0;
    QHash<QString, int> _wants;
    QList<SharedItemRef> _queued; // in the order asked
    QSet<QString> _queuedKeys;
    QSet<QString> _inFlight;
    QSet<QString> _askAgain;
    QSet<QString> _answered;
    QHash<QString, Json> _rawByKey;
    bool _flushScheduled = false;
    std::function<void()> _removeReconnect;
    std::function<void()> _removeChanges;
};

extern const Provider<SharedItemsNotifier> sharedItemsProvider;

} // namespace tolvik
