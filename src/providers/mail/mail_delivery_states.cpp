#include "providers/mail/mail_delivery_states.h"

#include "services/mail/mail_audience_service.h"

#include <utility>

namespace tolvik {

MailDeliveryStatesSource::MailDeliveryStatesSource(MailAudienceService& service) : _service(&service) {}

MailDeliveryStatesSource::MailDeliveryStatesSource(std::function<std::optional<QString>()> tokens)
    : _own(std::make_shared<MailAudienceService>(MailAudienceService::Options{std::move(tokens), nullptr}))
    , _service(_own.get())
{
}

MailDeliveryStatesSource::~MailDeliveryStatesSource() = default;

QCoro::Task<std::map<QString, QString>> MailDeliveryStatesSource::deliveryStates(QString roomId)
{
    const std::shared_ptr<MailAudienceService> keep = _own;
    co_return co_await _service->deliveryStates(std::move(roomId));
}

} // namespace tolvik
