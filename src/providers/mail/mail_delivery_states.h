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
    // Null: one of its own, over the process's sign-in token.
    explicit MailDeliveryStatesSource(MailAudienceService* service = nullptr);
    ~MailDeliveryStatesSource() override;

    [[nodiscard]] QCoro::Task<std::map<QString, QString>> deliveryStates(QString roomId) override;

private:
    std::shared_ptr<MailAudienceService> _own;
    MailAudienceService* _service;
};

} // namespace tolvik
