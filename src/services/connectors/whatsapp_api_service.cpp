#include "services/connectors/whatsapp_api_service.h"

namespace tolvik {

WhatsAppApiService& WhatsAppApiService::instance()
{
    static WhatsAppApiService service;
    return service;
}

QCoro::Task<Json> WhatsAppApiService::connect()
{
    co_return Json::object();
}

} // namespace tolvik
