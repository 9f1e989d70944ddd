#include "providers/documents/shared_documents.h"

#include "models/sharing/share.h"
#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/documents/document_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/sharing/share_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QPointer>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcSharedDocuments, "tolvik.documents.shared")

} // namespace

QCoro::Task<QList<Document>> sharedDocumentsOf(QList<Share> shares, DocumentsByIds byIds, Instant now)
{
    QList<Document> documents;
    QStringList missing;
    for (const Share& share : shares) {
        const bool readable = share.resourceInfo && share.resourceInfo->is_object() && share.resourceInfo->contains("id");
        if (readable) {
            try {
                documents.append(Document::fromJson(*share.resourceInfo, now));
                continue;
            } catch (...) {
                logCaughtFailure(lcSharedDocuments(), "read a shared document's information", QtInfoMsg);
            }
        }
        missing.append(share.resourceId);
    }
    if (missing.isEmpty() || !byIds)
        co_return documents;
    try {
        auto fetching = byIds(std::move(missing));
        documents.append(co_await std::move(fetching));
    } catch (...) {
        logCaughtFailure(lcSharedDocuments(), "fetch shared documents by id");
    }
    co_return documents;
}

SharedDocumentsNotifier::SharedDocumentsNotifier(StateContainer& container)
    : StateNotifier(QList<Document>{}), _container(&container)
{
    listen(container.read(sharesMutationCounterProvider), this, [this](int) { spawn(reload(), "documents.shared"); }, true);
}

QCoro::Task<void> SharedDocumentsNotifier::reload()
{
    const quint64 generation = ++_generation;
    QPointer<SharedDocumentsNotifier> self(this);
    StateContainer* container = _container;
    QList<Document> documents;
    if (AccountSession* account = sessionOf(*container)) {
        const Instant now = account->process().clock.now();
        try {
            const std::shared_ptr<ShareService> shares = container->read(shareServiceProvider).state();
            if (shares) {
                auto listing = shares->getSharedWithMe(ResourceType::Document);
                QList<Share> granted = co_await std::move(listing);
                if (!self || self->isDisposed())
                    co_return;
                QPointer<StateContainer> window(container);
                DocumentsByIds byIds = [window](QStringList ids) -> QCoro::Task<QList<Document>> {
                    if (!window)
                        co_return QList<Document>{};
                    auto reading = window->read(documentServiceProvider).service().getDocumentsByIds(std::move(ids));
                    co_return co_await std::move(reading);
                };
                auto building = sharedDocumentsOf(std::move(granted), std::move(byIds), now);
                documents = co_await std::move(building);
            }
        } catch (...) {
            logCaughtFailure(lcSharedDocuments(), "list the documents shared with me");
        }
    }
    // Only the latest read counts.
    if (self && !self->isDisposed() && generation == self->_generation)
        self->setState(std::move(documents));
}

const Provider<SharedDocumentsNotifier> sharedDocumentsProvider{
    "sharedDocumentsProvider", [](StateContainer& container) {
        // Read so that a switch of account builds the next account's list.
        (void)sessionOf(container);
        return std::make_unique<SharedDocumentsNotifier>(container);
    }};

} // namespace tolvik
