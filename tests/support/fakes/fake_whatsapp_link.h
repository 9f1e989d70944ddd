#pragma once

#include "services/connectors/whatsapp_api_service.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/completer.h"

#include <QList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik::test {

// A WhatsApp link with a transport of the test's making: scripted answers,
// failures and gates, and a record of what it was asked.
class FakeWhatsAppLink final : public WhatsAppApiService
{
public:
    struct SyncCall
    {
        QList<WhatsAppChatSelection> chats;
        std::optional<WhatsAppHistoryImport> history;
    };

    Json connectAnswer = Json::object();
    std::exception_ptr connectFailure;
    Json statusAnswer = Json{{"status", "not_initialized"}};
    std::exception_ptr statusFailure;
    QList<WhatsAppChatRow> rows;
    std::exception_ptr listFailure;
    WhatsAppChatSyncResult syncResult;
    std::exception_ptr syncFailure;
    // While set, the next answers of that call wait for it.
    std::optional<Completer<void>> connectGate;
    std::optional<Completer<void>> statusGate;
    std::optional<Completer<void>> listGate;
    std::optional<Completer<void>> syncGate;

    int connectCalls = 0;
    int statusCalls = 0;
    int listCalls = 0;
    int resyncCalls = 0;
    QList<SyncCall> syncCalls;

    QCoro::Task<Json> connect() override
    {
        ++connectCalls;
        if (connectGate)
            co_await connectGate->task();
        if (connectFailure)
            std::rethrow_exception(connectFailure);
        // Copies: QCoro moves what co_return names.
        Json answer = connectAnswer;
        co_return answer;
    }
    QCoro::Task<Json> getStatus() override
    {
        ++statusCalls;
        if (statusGate)
            co_await statusGate->task();
        if (statusFailure)
            std::rethrow_exception(statusFailure);
        Json answer = statusAnswer;
        co_return answer;
    }
    QCoro::Task<WhatsAppChatList> listChats() override
    {
        ++listCalls;
        if (listGate)
            co_await listGate->task();
        if (listFailure)
            std::rethrow_exception(listFailure);
        co_return WhatsAppChatList{rows};
    }
    QCoro::Task<WhatsAppChatSyncResult> setChatSync(QList<WhatsAppChatSelection> chats,
                                                    std::optional<WhatsAppHistoryImport> history) override
    {
        syncCalls.append(SyncCall{chats, history});
        if (syncGate)
            co_await syncGate->task();
        if (syncFailure)
            std::rethrow_exception(syncFailure);
        WhatsAppChatSyncResult result = syncResult;
        co_return result;
    }
    QCoro::Task<qint64> forceContactResync() override
    {
        ++resyncCalls;
        co_return 0;
    }
};

// The link's event stream and the gateway's reconnect hook, by hand.
class HandWhatsAppEvents
{
public:
    GatewayCatchUp<InboxEvent>::EventSource source()
    {
        return [this](std::function<void(InboxEvent)> sink) {
            const int id = ++_next;
            _sinks[id] = std::move(sink);
            return std::function<void()>([this, id] { _sinks.erase(id); });
        };
    }
    GatewayConnectHook reconnects()
    {
        return [this](std::function<void()> hook) {
            const int id = ++_next;
            _hooks[id] = std::move(hook);
            return std::function<void()>([this, id] { _hooks.erase(id); });
        };
    }
    void send(const QString& kind, Json data)
    {
        const auto sinks = _sinks;
        for (const auto& [id, sink] : sinks)
            sink(InboxEvent{kind, QString(), data, QStringLiteral("u1")});
    }
    void reconnect()
    {
        const auto hooks = _hooks;
        for (const auto& [id, hook] : hooks)
            hook();
    }
    std::size_t listeners() const { return _sinks.size(); }
    std::size_t hooks() const { return _hooks.size(); }

private:
    int _next = 0;
    std::map<int, std::function<void(InboxEvent)>> _sinks;
    std::map<int, std::function<void()>> _hooks;
};

} // namespace tolvik::test
