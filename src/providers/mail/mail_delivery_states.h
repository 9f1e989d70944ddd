#pragma once

#include "providers/features/release_card_notifier.h"

#include <memory>

namespace tolvik {

class MailAudienceService;

// The rooms' e-mail delivery states read through MailAudienceService; start-up
// installs it with installDeliveryStatesSource.
class MailDeliveryStatesSource final : public DeliveryStatesSource
{
public:
    // Null: MailAudienceService::instance().
    explicit MailDeliveryStatesSource(MailAudienceService* service = nullptr);

    [[nodiscard]] QCoro::Task<std::map<QString, QString>> deliveryStates(QString roomId) override;

private:
    MailAudienceService* _service;
};

} // namespace tolvik
