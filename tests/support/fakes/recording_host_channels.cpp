#include "support/fakes/recording_host_channels.h"

namespace tolvik::test {

RecordingHostChannels::RecordingHostChannels()
{
    HostChannels::setInstanceForTesting(this);
}

RecordingHostChannels::~RecordingHostChannels()
{
    HostChannels::setInstanceForTesting(nullptr);
}

void RecordingHostChannels::answer(const QString& channel, const QString& method, Json result)
{
    _script[{channel, method}] = Scripted{std::move(result), nullptr};
}

void RecordingHostChannels::fail(const QString& channel, const QString& method, const HostChannelError& error)
{
    // Keep the most derived type so callers can tell "not implemented" apart.
    std::exception_ptr stored;
    if (const auto* notImplemented = dynamic_cast<const HostChannelNotImplementedError*>(&error))
        stored = std::make_exception_ptr(*notImplemented);
    else
        stored = std::make_exception_ptr(error);
    _script[{channel, method}] = Scripted{std::nullopt, stored};
}

void RecordingHostChannels::clearScript()
{
    _script.clear();
}

const RecordingHostChannels::Scripted* RecordingHostChannels::find(const QString& channel, const QString& method) const
{
    if (auto it = _script.find({channel, method}); it != _script.end())
        return &it->second;
    if (auto it = _script.find({channel, QString()}); it != _script.end())
        return &it->second;
    return nullptr;
}

QCoro::Task<Json> RecordingHostChannels::invoke(QString channel, QString method, Json args)
{
    _calls.append({channel, method, args});
    if (const Scripted* scripted = find(channel, method)) {
        if (scripted->error)
            std::rethrow_exception(scripted->error);
        co_return *scripted->result;
    }
    co_return co_await HostChannels::invoke(std::move(channel), std::move(method), std::move(args));
}

QList<RecordingHostChannels::Call> RecordingHostChannels::callsTo(const QString& channel, const QString& method) const
{
    QList<Call> matching;
    for (const Call& call : _calls) {
        if (call.channel == channel && (method.isEmpty() || call.method == method))
            matching.append(call);
    }
    return matching;
}

} // namespace tolvik::test
