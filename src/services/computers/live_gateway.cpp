#include "services/computers/live_gateway.h"

#include "services/gateway/chat_gateway.h"
#include "utils/json/json_read.h"

namespace tolvik {

QByteArray LiveFrame::bytes() const
{
    auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::move(*decoded) : QByteArray();
}

bool LiveFrame::paintable() const
{
    return kind == QLatin1String("stdout") || kind == QLatin1String("stderr");
}

std::optional<std::pair<int, int>> LiveFrame::size() const
{
    if (kind != QLatin1String("size"))
        return std::nullopt;
    const std::optional<Json> json = parseJson(data);
    if (!json || !json->is_object())
        return std::nullopt;
    const std::optional<qint64> cols = JsonRead::integer(*json, "cols");
    const std::optional<qint64> rows = JsonRead::integer(*json, "rows");
    if (!cols || !rows || *cols <= 0 || *rows <= 0 || *cols > 100000 || *rows > 100000)
        return std::nullopt;
    return std::pair<int, int>(int(*cols), int(*rows));
}

bool TerminalChannel::input(const QString& text) const
{
    return send(Json{{"type", "input"}, {"data", text.toStdString()}});
}

bool TerminalChannel::resize(int cols, int rows) const
{
    return send(Json{{"type", "resize"}, {"cols", cols}, {"rows", rows}});
}

bool TerminalChannel::report(const Json& fields) const
{
    Json message{{"type", "report"}};
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            message[it.key()] = it.value();
    }
    return send(message);
}

LiveGateway LiveGateway::over(ChatGateway& gateway)
{
    LiveGateway live;
    ChatGateway* target = &gateway;
    live.listen = [target](const QString& topic, std::function<void(const GatewayMessage&)> handler,
                           std::function<Json()> params) {
        return target->listen(topic, std::move(handler), std::move(params));
    };
    live.stream = [target](const QString& topic, const Json& data) { return target->stream(topic, data); };
    live.onClose = [target](std::function<void()> handler) { return target->onClose(std::move(handler)); };
    live.onDenied = [target](const QString& topic, std::function<void(GatewayRefusal)> handler) {
        return target->onDenied(topic, std::move(handler));
    };
    live.lastCloseCode = [target] { return target->lastCloseCode(); };
    return live;
}

} // namespace tolvik
