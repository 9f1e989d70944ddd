#pragma once

#include "services/gateway/chat_gateway_connection.h"
#include "services/gateway/gateway_client.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace tolvik::test {

// A gateway connection the test drives by hand: openings and losses through
// setStatus, messages through deliver; keeps the presence frames it was given.
struct HandGatewayConnection final : ChatGatewayConnection
{
    // Out of line, so the table of virtuals and the coroutine bodies compile once, in the support library.
    ~HandGatewayConnection() override;

    void setSinks(Sinks s) override { sinks = std::move(s); }
    GatewayStatus status() const override { return current; }
    std::optional<int> lastCloseCode() const override { return std::nullopt; }
    QCoro::Task<void> connect() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }
    void subscribe(const QStringList&, std::function<Json()>) override {}
    void unsubscribe(const QStringList&) override {}
    bool stream(const QString&, const Json&) override { return false; }
    void presence(std::optional<QString> chat, QString device, std::optional<QString> document, bool foreground,
                  bool idle, bool inCall) override
    {
        if (presenceFrames)
            presenceFrames->push_back(presenceFrameData(chat, device, document, foreground, idle, inCall));
    }
    void wake() override {}

    void setStatus(GatewayStatus s)
    {
        current = s;
        if (sinks.status)
            sinks.status(s);
    }
    void deliver(const QString& topic, Json data)
    {
        if (sinks.message)
            sinks.message(GatewayMessage{topic, std::move(data)});
    }

    Sinks sinks;
    GatewayStatus current = GatewayStatus::closed;
    std::vector<Json>* presenceFrames = nullptr; // where presence frames go, when set
};

} // namespace tolvik::test
