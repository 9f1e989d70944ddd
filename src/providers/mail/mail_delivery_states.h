#pragma once

#include "providers/features/release_card_notifier.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MailAudienceService;

// The rooms' e-mail delivery states read through MailAudienceService; start-up
// installs it with installDeliveryStatesSource.
class MailDeliveryStatesSource final : public DeliveryStatesSource
{
public:
    // Through `service`, which outlives the source.
    explicit MailDeliveryStatesSource(MailAudienceService& service);
    // Through one of its own that asks with `tokens` (the signed-in account's at each call).
    explicit MailDeliveryStatesSource(std::function<std::optional<QString>()> tokens);
    ~MailDeliveryStatesSource() override;

    [[nodiscard]] QCoro::Task<std::map<QString, QString>> deliveryStates(QString roomId) override;

private:
    std::shared_ptr<MailAudienceService> _own;
    MailAudienceService* _service;
};

} // namespace tolvik
