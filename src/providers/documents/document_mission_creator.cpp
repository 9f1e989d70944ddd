#include "providers/documents/document_mission_creator.h"

#include "services/documents/document_service.h"

#include <utility>

namespace tolvik {

QCoro::Task<QString> DocumentMissionCreator::createDocument(QString content, QString teamId, QString title)
{
    DocumentService own;
    DocumentService& service = _service ? *_service : own;
    const Document created = co_await service.createDocument(std::move(content), std::move(teamId), std::move(title));
    co_return created.id;
}

} // namespace tolvik
