#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>

#include <functional>

namespace tolvik {

class StateContainer;
struct Share;

using DocumentsByIds = std::function<QCoro::Task<QList<Document>>(QStringList ids)>;

// The documents of these shares, in order: each built from its share's resource information,
// and those whose information is missing or unreadable fetched by id after them. A failing
// fetch gives what was built; nothing is asked for an empty id list.
[[nodiscard]] QCoro::Task<QList<Document>> sharedDocumentsOf(QList<Share> shares, DocumentsByIds byIds, Instant now);

// The documents shared with the signed-in user; read again on every change of shares. Never
// fails: signed out, or when the shares cannot be read, it is empty.
class SharedDocumentsNotifier final : public StateNotifier<QList<Document>>
{
public:
    explicit SharedDocumentsNotifier(StateContainer& container);
    [[nodiscard]] QCoro::Task<void> reload();

private:
    StateContainer* _container;
    quint64 _generation = 0;
};

extern const Provider<SharedDocumentsNotifier> sharedDocumentsProvider;

} // namespace tolvik
