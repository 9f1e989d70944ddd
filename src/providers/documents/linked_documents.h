#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class StateContainer;

// The key of a set of document ids: the distinct ids sorted and joined with ",".
QString linkedDocumentsKey(const QSet<QString>& ids);

struct LinkedDocumentsState
{
    // Document id -> document, once read (the empty key: empty at once).
    std::optional<QMap<QString, Document>> documents;
    std::optional<QString> error;
    bool operator==(const LinkedDocumentsState&) const = default;
};

// The least lookup of the documents attached to tasks: the documents of one key, read in one
// request through the window's documents client when made. A lookup that failed in a way that
// may pass is made again by itself while shown, and at the gateway's reconnect.
class LinkedDocuments final : public StateNotifier<LinkedDocumentsState>
{
public:
    LinkedDocuments(StateContainer& container, QString key, GatewayConnectHook onReconnect = {});
    ~LinkedDocuments() override;

    [[nodiscard]] QCoro::Task<void> build();

protected:
    void onDispose() override;

private:
    StateContainer* _container;
    QString _key;
    std::function<void()> _stopReconnects;
    std::unique_ptr<FailedReadRetry> _retry;
};

// One holder per key, dropped when nothing watches it.
extern const FamilyProvider<LinkedDocuments, QString> linkedDocumentsProvider;

} // namespace tolvik
