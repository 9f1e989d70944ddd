#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <memory>
#include <stdexcept>

namespace tolvik {

// An error answered by a host channel. Callers decide per feature what it means.
class HostChannelError : public std::runtime_error
{
public:
    HostChannelError(QString code, QString message, nlohmann::ordered_json details);
    HostChannelError(QString code, QString message);

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    // Null when the host gave none.
    const nlohmann::ordered_json& details() const { return *_details; }

private:
    QString _code;
    QString _message;
    std::shared_ptr<const nlohmann::ordered_json> _details;
};

// Nobody answers this channel (or this method) on this platform. Callers treat
// it as "the feature is not available here", not as a failure.
class HostChannelNotImplementedError : public HostChannelError
{
public:
    HostChannelNotImplementedError(const QString& channel, const QString& method);

    const QString& channel() const { return _channel; }
    const QString& method() const { return _method; }

private:
    QString _channel;
    QString _method;
};

} // namespace tolvik
