#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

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
// request through the window's documents client when made.
class LinkedDocuments final : public StateNotifier<LinkedDocumentsState>
{
public:
    LinkedDocuments(StateContainer& container, QString key);

    [[nodiscard]] QCoro::Task<void> build();

private:
    StateContainer* _container;
    QString _key;
};

// One holder per key, dropped when nothing watches it.
extern const FamilyProvider<LinkedDocuments, QString> linkedDocumentsProvider;

} // namespace tolvik
