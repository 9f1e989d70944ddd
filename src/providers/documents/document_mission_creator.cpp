#include "providers/documents/document_mission_creator.h"

#include "services/auth_http/send_withheld_exception.h"
#include "services/documents/document_service.h"
#include "services/session/account_session.h"

#include <utility>

namespace tolvik {

QCoro::Task<QString> DocumentMissionCreator::createDocument(QString content, QString teamId, QString title)
{
    DocumentService* service = _service;
    if (!service) {
        AccountSession* session = _session ? _session() : nullptr;
        if (!session)
            throw NotSignedInException();
        service = &DocumentService::of(*session);
    }
    DocumentCreateOptions options;
    const Document created =
        co_await service->createDocument(std::move(content), std::move(teamId), std::move(title), std::move(options));
    co_return created.id;
}

} // namespace tolvik
