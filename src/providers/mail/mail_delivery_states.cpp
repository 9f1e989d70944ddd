#include "providers/mail/mail_delivery_states.h"

#include "services/mail/mail_audience_service.h"

namespace tolvik {

MailDeliveryStatesSource::MailDeliveryStatesSource(MailAudienceService* service)
    : _own(service ? nullptr : std::make_shared<MailAudienceService>()), _service(service ? service : _own.get())
{
}

MailDeliveryStatesSource::~MailDeliveryStatesSource() = default;

QCoro::Task<std::map<QString, QString>> MailDeliveryStatesSource::deliveryStates(QString roomId)
{
    const std::shared_ptr<MailAudienceService> keep = _own;
    co_return co_await _service->deliveryStates(std::move(roomId));
}

} // namespace tolvik
