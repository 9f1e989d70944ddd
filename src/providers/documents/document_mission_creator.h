#pragma once

#include "providers/teams/team_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class AccountSession;
class DocumentService;

// Makes team mission documents through the signed-in account's DocumentService, or a given one.
class DocumentMissionCreator final : public MissionDocumentCreator
{
public:
    // The session signed in at the call (none: NotSignedInException).
    explicit DocumentMissionCreator(std::function<AccountSession*()> session) : _session(std::move(session)) {}
    explicit DocumentMissionCreator(DocumentService& service) : _service(&service) {}
    [[nodiscard]] QCoro::Task<QString> createDocument(QString content, QString teamId, QString title) override;

private:
    std::function<AccountSession*()> _session;
    DocumentService* _service = nullptr;
};

} // namespace tolvik
