#include "providers/mail/mail_delivery_states.h"

#include "services/mail/mail_audience_service.h"

namespace tolvik {

MailDeliveryStatesSource::MailDeliveryStatesSource(MailAudienceService* service) : _service(service) {}

QCoro::Task<std::map<QString, QString>> MailDeliveryStatesSource::deliveryStates(QString roomId)
{
    MailAudienceService& service = _service ? *_service : MailAudienceService::instance();
    co_return co_await service.deliveryStates(std::move(roomId));
}

} // namespace tolvik
