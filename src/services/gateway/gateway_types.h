#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

namespace tolvik {

// Where the one realtime connection stands.
enum class GatewayStatus {
    idle,         // created, never opened
    connecting,   // a first (or woken) opening is under way
    open,
    reconnecting, // waiting for, or running, a retry
    closed,       // closed by its owner, or the backend address was refused
};

QString gatewayStatusName(GatewayStatus status);

// A message published on a subscribed topic.
struct GatewayMessage
{
    QString topic;
    Json data = Json::object();
    // Arrived between our "resume" and the server's "resume.done".
    bool duringResume = false;
};

// The server stored a sent message.
struct GatewaySendResult
{
    QString id;
    std::optional<qint64> seq;
    Json ack = Json::object(); // the whole "ack" frame
};

// Topics the server refused ("subscribed") or ended ("unsubscribed", revoked).
struct GatewayDenial
{
    QStringList topics;
    QSet<QString> busy;
    bool revoked = false;
};

// The server's view of unread and mention counts and read watermarks.
struct GatewayStateSnapshot
{
    QStringList rooms;
    QMap<QString, qint64> unread;    // one entry per listed room
    QMap<QString, qint64> mention;   // one entry per listed room
    QMap<QString, qint64> watermark; // only the rooms the frame names
    bool truncated = false;

    // Nothing when `data` is not an object, "rooms" is not a list or holds no string.
    static std::optional<GatewayStateSnapshot> fromFrame(const Json& data);
};

// Optional parts of a delivery or read receipt.
struct GatewayReceiptOptions
{
    std::optional<QString> asUserId;
    std::optional<QString> deliveredVia;
    std::optional<Instant> readAt;
};

// A send or receipt that failed (not connected, wrong account, no ack in time,
// refused by the server, socket closed).
class GatewaySendException : public std::exception
{
public:
    explicit GatewaySendException(QString message);
    QString message() const { return _message; }
    // "GatewaySendException: " followed by the message.
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

} // namespace tolvik

Q_DECLARE_METATYPE(tolvik::GatewayStatus)
