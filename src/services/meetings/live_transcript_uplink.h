#pragma once

#include "services/computers/live_gateway.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

// The audio of one capture session on its gateway topic "capture:<id>:audio": each chunk goes out
// as one "stream" frame {"track", "pcm" (Base64)}, unbuffered. The server's "ended" message, or a
// refusal of the topic ("refused"), ends it; `onEnded` hears the reason at most once.
class LiveTranscriptUplink
{
public:
    using Ended = std::function<void(const QString& reason)>;

    LiveTranscriptUplink(QString id, LiveGateway gateway, Ended onEnded);
    ~LiveTranscriptUplink();
    LiveTranscriptUplink(const LiveTranscriptUplink&) = delete;
    LiveTranscriptUplink& operator=(const LiveTranscriptUplink&) = delete;

    static QString topicFor(const QString& id) { return QStringLiteral("capture:") + id + QStringLiteral(":audio"); }

    const QString& id() const { return _id; }
    QString topic() const { return topicFor(_id); }
    bool stopped() const { return _state->stopped; }

    // False without sending when stopped or empty; else the gateway's answer (false while it is not
    // open: the chunk is lost).
    bool send(const QByteArray& bytes, const QString& track);
    // Unsubscribes; later calls do nothing. Does not call onEnded.
    void stop();

private:
    // Shared with the gateway's handlers, which may run after the uplink is gone.
    struct State
    {
        bool stopped = false;
        Ended onEnded;
        LiveGateway::Remover offDenied;
        LiveGateway::Remover unsubscribe;
    };
    static void end(const std::shared_ptr<State>& state, const QString& reason);
    static void stopState(State& state);

    QString _id;
    QString _topic;
    LiveGateway _gateway;
    std::shared_ptr<State> _state;
};

} // namespace tolvik
