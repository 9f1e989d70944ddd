#include "providers/documents/linked_documents.h"

#include "providers/documents/documents_state.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth_http/api_error_message.h"
#include "services/documents/document_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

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

LinkedDocuments::LinkedDocuments(StateContainer& container, QString key, GatewayConnectHook onReconnect)
    : StateNotifier(LinkedDocumentsState{})
    , _container(&container)
    , _key(std::move(key))
{
    // Without a process clock (a gallery's window) only the reconnect reads again.
    if (Scheduler* scheduler = windowProcessScheduler(container)) {
        _retry = std::make_unique<FailedReadRetry>(
            *scheduler, [this](const QString&) { spawn(build(), "linked documents read again"); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error; });
    }
    if (onReconnect) {
        QPointer<LinkedDocuments> self(this);
        _stopReconnects = onReconnect([self] {
            if (self && !self->isDisposed() && self->state().error)
                spawn(self->build(), "linked documents read on reconnect");
        });
    }
}

LinkedDocuments::~LinkedDocuments()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
}

void LinkedDocuments::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    StateNotifier::onDispose();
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
    std::exception_ptr failure;
    try {
        DocumentService& service = _container->read(documentServiceProvider).service();
        const QList<Document> read = co_await service.getDocumentsByIds(ids);
        QMap<QString, Document> byId;
        for (const Document& document : read)
            byId.insert(document.id, document);
        next.documents = std::move(byId);
    } catch (...) {
        failure = std::current_exception();
        next.error = apiErrorMessage(failure, QStringLiteral("Couldn't load the documents"));
        logCaughtFailure(linkedDocumentsLog(), "reading linked documents", QtInfoMsg);
    }
    if (!self || self->isDisposed())
        co_return;
    if (_retry) {
        if (failure)
            _retry->readFailed(QString(), failure);
        else
            _retry->readSucceeded(QString());
    }
    setState(std::move(next));
}

const FamilyProvider<LinkedDocuments, QString> linkedDocumentsProvider{
    "linkedDocumentsProvider",
    [](StateContainer& container, const QString& key) {
        AccountSession* session = sessionOrNoAccount(container);
        auto holder = std::make_unique<LinkedDocuments>(
            container, key, session ? gatewayReconnects(session->gateway()) : GatewayConnectHook());
        spawn(holder->build(), "linked documents read");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
