#pragma once

#include "providers/teams/team_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

class DocumentService;

// Makes team mission documents through a DocumentService (none: one made for each call).
class DocumentMissionCreator final : public MissionDocumentCreator
{
public:
    explicit DocumentMissionCreator(DocumentService* service = nullptr) : _service(service) {}
    [[nodiscard]] QCoro::Task<QString> createDocument(QString content, QString teamId, QString title) override;

private:
    DocumentService* _service;
};

} // namespace tolvik
