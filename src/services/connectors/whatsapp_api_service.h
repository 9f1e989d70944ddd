#pragma once

#include "models/connectors/whatsapp_records.h"
#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>
#include <exception>
#include <stdexcept>

namespace tolvik {

// A change this computer cannot make: no WhatsApp bridge is reachable from here.
class WhatsAppUnavailableError : public std::runtime_error
{
public:
    WhatsAppUnavailableError();
    static QString text();
};

// A failure of the HTTP exchange with the bridge: no answer at all
// (`connectionFailed`), or an answer with its status and decoded body (a
// JSON value; a plain-text body is a JSON string).
class WhatsAppLinkHttpError : public BackendApiException
{
public:
    WhatsAppLinkHttpError(std::optional<int> status, Json body, bool connectionFailed = false);

    const Json& body() const { return _body; }
    bool connectionFailed() const { return _connectionFailed; }

private:
    Json _body;
    bool _connectionFailed;
};

// The WhatsApp link. This computer has no bridge, so the service carries no
// transport: reads answer at once with empty values ("not_initialized", no
// chats), and the changes nobody could carry out (a sync choice, a
// disconnect) fail with WhatsAppUnavailableError rather than pretend. A
// transport given later overrides the operations and keeps their shapes;
// tests override them too.
class WhatsAppApiService
{
public:
    virtual ~WhatsAppApiService() = default;

    // {"status", "qr"} when the bridge answers; an empty object here.
    [[nodiscard]] virtual QCoro::Task<Json> connect();
    // {"status", "own_jid", "push_name"}; {"status": "not_initialized"} here.
    [[nodiscard]] virtual QCoro::Task<Json> getStatus();
    [[nodiscard]] virtual QCoro::Task<WhatsAppChatList> listChats();
    [[nodiscard]] virtual QCoro::Task<WhatsAppChatSyncResult> setChatSync(
        QList<WhatsAppChatSelection> chats, std::optional<WhatsAppHistoryImport> history = std::nullopt);
    [[nodiscard]] virtual QCoro::Task<qint64> forceContactResync();
    [[nodiscard]] virtual QCoro::Task<void> disconnect();

    // The status a link without a transport reads; it says nothing about the pairing.
    static constexpr const char* kNotInitialized = "not_initialized";
};

} // namespace tolvik

namespace tolvik {

// A failure as the WhatsApp screens tell it: its text without a leading "Exception: ".
QString whatsAppFailureText(const std::exception_ptr& error);

} // namespace tolvik
