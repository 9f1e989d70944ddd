#include "providers/documents/linked_documents.h"

#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "services/chat/api_error_message.h"
#include "services/documents/document_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& linkedDocumentsLog()
{
    return logCategory("documents.linked");
}

} // namespace

QString linkedDocumentsKey(const QSet<QString>& ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.removeAll(QString());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QLatin1Char(','));
}

LinkedDocuments::LinkedDocuments(StateContainer& container, QString key)
    : StateNotifier(LinkedDocumentsState{})
    , _container(&container)
    , _key(std::move(key))
{
}

QCoro::Task<void> LinkedDocuments::build()
{
    const QStringList ids = _key.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ids.isEmpty()) {
        setState(LinkedDocumentsState{QMap<QString, Document>(), std::nullopt});
        co_return;
    }
    QPointer<LinkedDocuments> self(this);
    LinkedDocumentsState next;
    try {
        DocumentService& service = _container->read(documentServiceProvider).service();
        const QList<Document> read = co_await service.getDocumentsByIds(ids);
        QMap<QString, Document> byId;
        for (const Document& document : read)
            byId.insert(document.id, document);
        next.documents = std::move(byId);
    } catch (...) {
        next.error = apiErrorMessage(std::current_exception(), QStringLiteral("Couldn't load the documents"));
        logCaughtFailure(linkedDocumentsLog(), "reading linked documents", QtInfoMsg);
    }
    if (self && !self->isDisposed())
        setState(std::move(next));
}

const FamilyProvider<LinkedDocuments, QString> linkedDocumentsProvider{
    "linkedDocumentsProvider",
    [](StateContainer& container, const QString& key) {
        auto holder = std::make_unique<LinkedDocuments>(container, key);
        spawn(holder->build(), "linked documents read");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
