#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik::devbackend {

// A small stand-in for the media service on 127.0.0.1: participants join over its signalling
// WebSocket with a token, publish over one webrtcbin each, and get everyone else's tracks on
// another, the RTP forwarded as it came (nothing decoded).
class MediaForwarder : public QObject
{
    Q_OBJECT
public:
    struct Grant
    {
        QString room;
        QString identity;
    };
    // Who a token admits; nothing refuses the join with 401.
    using Admit = std::function<std::optional<Grant>(const QString& token)>;

    explicit MediaForwarder(Admit admit, QObject* parent = nullptr);
    ~MediaForwarder() override;

    // False when webrtcbin is missing or the port would not open.
    bool start();
    // "http://127.0.0.1:<port>", as media credentials carry it.
    QString url() const;
    int participantCount() const;

    struct Private;

private:
    std::unique_ptr<Private> _d;
};

} // namespace tolvik::devbackend
