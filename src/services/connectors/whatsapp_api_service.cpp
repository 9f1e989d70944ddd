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

QCoro::Task<WhatsAppChatSyncAnswer> WhatsAppApiService::setChatSync(QList<WhatsAppChatSelection> chats)
{
    Q_UNUSED(chats)
    co_return WhatsAppChatSyncAnswer{};
}

} // namespace tolvik
