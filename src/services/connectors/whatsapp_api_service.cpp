#include "services/connectors/whatsapp_api_service.h"

#include "utils/async/async_errors.h"

#include <utility>

namespace tolvik {

WhatsAppUnavailableError::WhatsAppUnavailableError() : std::runtime_error(text().toStdString()) {}

QString WhatsAppUnavailableError::text()
{
    return QStringLiteral("WhatsApp sync isn't available on this computer.");
}

WhatsAppLinkHttpError::WhatsAppLinkHttpError(std::optional<int> status, Json body, bool connectionFailed)
    : BackendApiException(status ? BackendError::fromAnswer(*status, body)
                                 : BackendError::of(std::nullopt, QStringLiteral("network_error"),
                                                    QStringLiteral("WhatsApp bridge unreachable")),
                          connectionFailed ? std::string("WhatsApp bridge unreachable")
                                           : "WhatsApp bridge answered " + (status ? std::to_string(*status) : "nothing"))
    , _body(std::move(body))
    , _connectionFailed(connectionFailed)
{
}

QCoro::Task<Json> WhatsAppApiService::connect()
{
    co_return Json::object();
}

QCoro::Task<Json> WhatsAppApiService::getStatus()
{
    co_return Json{{"status", kNotInitialized}};
}

QCoro::Task<WhatsAppChatList> WhatsAppApiService::listChats()
{
    co_return WhatsAppChatList{};
}

QCoro::Task<WhatsAppChatSyncResult> WhatsAppApiService::setChatSync(QList<WhatsAppChatSelection> chats,
                                                                    std::optional<WhatsAppHistoryImport> history)
{
    Q_UNUSED(chats)
    Q_UNUSED(history)
    // Answering empty counts would show a sync that never happens.
    throw WhatsAppUnavailableError();
    co_return WhatsAppChatSyncResult{};
}

QCoro::Task<qint64> WhatsAppApiService::forceContactResync()
{
    co_return 0;
}

QCoro::Task<void> WhatsAppApiService::disconnect()
{
    throw WhatsAppUnavailableError();
    co_return;
}

} // namespace tolvik

namespace tolvik {

QString whatsAppFailureText(const std::exception_ptr& error)
{
    QString text = exceptionText(error);
    const QString lead = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(lead);
    if (at >= 0)
        text.remove(at, lead.size());
    return text;
}

} // namespace tolvik
