#include "services/meetings/live_transcript_uplink.h"

#include "services/gateway/chat_gateway.h"
#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

namespace tolvik {

LiveTranscriptUplink::LiveTranscriptUplink(QString id, LiveGateway gateway, Ended onEnded)
    : _id(std::move(id)), _topic(topicFor(_id)), _gateway(std::move(gateway)), _state(std::make_shared<State>())
{
    _state->onEnded = std::move(onEnded);
    const std::weak_ptr<State> weak = _state;
    if (_gateway.onDenied) {
        _state->offDenied = _gateway.onDenied(_topic, [weak](GatewayRefusal) {
            if (const std::shared_ptr<State> state = weak.lock())
                end(state, QStringLiteral("refused"));
        });
    }
    if (_gateway.listen) {
        _state->unsubscribe = _gateway.listen(
            _topic,
            [weak](const GatewayMessage& message) {
                const std::shared_ptr<State> state = weak.lock();
                if (!state || state->stopped || JsonRead::text(message.data, "type") != QStringLiteral("ended"))
                    return;
                const Json* reason = JsonRead::field(message.data, "reason");
                QString text = QStringLiteral("ended");
                if (reason)
                    text = reason->is_string() ? QString::fromStdString(reason->get<std::string>())
                                               : QString::fromStdString(reason->dump());
                end(state, text);
            },
            [] { return Json::object(); });
    }
}

LiveTranscriptUplink::~LiveTranscriptUplink()
{
    stopState(*_state);
}

bool LiveTranscriptUplink::send(const QByteArray& bytes, const QString& track)
{
    if (_state->stopped || bytes.isEmpty() || !_gateway.stream)
        return false;
    const QByteArray pcm = bytes.toBase64();
    Json data = Json::object();
    data["track"] = track.toStdString();
    data["pcm"] = std::string(pcm.constData(), size_t(pcm.size()));
    return _gateway.stream(_topic, data);
}

void LiveTranscriptUplink::stop()
{
    stopState(*_state);
}

void LiveTranscriptUplink::stopState(State& state)
{
    if (std::exchange(state.stopped, true))
        return;
    if (LiveGateway::Remover off = std::exchange(state.offDenied, nullptr))
        off();
    if (LiveGateway::Remover unsubscribe = std::exchange(state.unsubscribe, nullptr))
        unsubscribe();
}

void LiveTranscriptUplink::end(const std::shared_ptr<State>& state, const QString& reason)
{
    if (state->stopped)
        return;
    stopState(*state);
    // The listener may let the uplink go; `state` stays alive for this call.
    if (Ended ended = std::move(state->onEnded))
        ended(reason);
}

} // namespace tolvik
