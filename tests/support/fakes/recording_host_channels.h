#pragma once

#include "platform/host_channels.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace tolvik::test {

// A HostChannels for tests: records every invocation and answers what the test
// scripted for (channel, method); anything unscripted goes to the handlers set
// on it, and so answers "not implemented" unless the test installed one.
// Installs itself as the process channels while alive.
class RecordingHostChannels final : public HostChannels
{
public:
    struct Call
    {
        QString channel;
        QString method;
        Json args;
    };

    RecordingHostChannels();
    ~RecordingHostChannels() override;

    // Answers every later call of (channel, method) with result. An empty
    // method scripts every method of the channel.
    void answer(const QString& channel, const QString& method, Json result);
    // Fails every later call of (channel, method) with error.
    void fail(const QString& channel, const QString& method, const HostChannelError& error);
    void clearScript();

    QCoro::Task<Json> invoke(QString channel, QString method, Json args) override;

    const QList<Call>& calls() const { return _calls; }
    QList<Call> callsTo(const QString& channel, const QString& method = QString()) const;
    void clearCalls() { _calls.clear(); }

private:
    struct Scripted
    {
        std::optional<Json> result;
        std::exception_ptr error;
    };
    const Scripted* find(const QString& channel, const QString& method) const;

    QList<Call> _calls;
    std::map<std::pair<QString, QString>, Scripted> _script;
};

} // namespace tolvik::test
