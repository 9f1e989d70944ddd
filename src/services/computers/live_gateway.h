#pragma once

#include "services/gateway/gateway_types.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class ChatGateway;
enum class GatewayRefusal;

// One piece of an execution's live output as its owner receives it.
struct LiveFrame
{
    QString id;   // the stream position; "0-0" for replayed output; empty for local or released frames
    QString kind; // "stdout", "stderr", "size", "settled"
    QString data; // Base64 output bytes, JSON text for "size" and "settled"
    bool truncated = false;

    // The decoded output; empty when the data is not Base64.
    QByteArray bytes() const;
    bool paintable() const;
    // (cols, rows) of a "size" frame, both above 0.
    std::optional<std::pair<int, int>> size() const;
};

// The sending side of one connection: keystrokes, resizes and reports in the relay's form.
class TerminalChannel
{
public:
    using Send = std::function<bool(const Json&)>;
    explicit TerminalChannel(Send send) : _send(std::move(send)) {}

    // The emulator's output text as it is, not Base64.
    bool input(const QString& text) const;
    bool resize(int cols, int rows) const;
    // {"type": "report"} followed by the fields.
    bool report(const Json& fields) const;
    bool send(const Json& message) const { return _send && _send(message); }

private:
    Send _send;
};

// The gateway operations a live follower needs, bound once to a ChatGateway (tests give their own).
struct LiveGateway
{
    using Remover = std::function<void()>;

    std::function<Remover(const QString& topic, std::function<void(const GatewayMessage&)> handler,
                          std::function<Json()> params)>
        listen;
    std::function<bool(const QString& topic, const Json& data)> stream;
    std::function<Remover(std::function<void()> handler)> onClose;
    std::function<Remover(const QString& topic, std::function<void(GatewayRefusal)> handler)> onDenied;
    std::function<std::optional<int>()> lastCloseCode;

    // The gateway must outlive every follower made over it (an account session member does).
    static LiveGateway over(ChatGateway& gateway);
};

} // namespace tolvik
