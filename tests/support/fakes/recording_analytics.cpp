#include "support/fakes/recording_analytics.h"

namespace tolvik::test {

RecordingAnalytics::RecordingAnalytics()
{
    Analytics::setInstanceForTesting(this);
}

RecordingAnalytics::~RecordingAnalytics()
{
    Analytics::setInstanceForTesting(nullptr);
}

void RecordingAnalytics::capture(const QString& event, const Json& properties)
{
    _calls.append({Kind::Capture, event, properties, {}, {}, false});
}

void RecordingAnalytics::identify(const QString& userId, const Json& properties)
{
    _calls.append({Kind::Identify, userId, properties, {}, {}, false});
}

void RecordingAnalytics::reset()
{
    _calls.append({Kind::Reset, {}, Json(), {}, {}, false});
}

void RecordingAnalytics::captureException(const QString& error, const QString& stack, bool fatal)
{
    _calls.append({Kind::Exception, {}, Json(), error, stack, fatal});
}

QCoro::Task<> RecordingAnalytics::flush()
{
    ++_flushes;
    co_return;
}

QStringList RecordingAnalytics::events() const
{
    QStringList names;
    for (const Call& call : _calls) {
        if (call.kind == Kind::Capture)
            names.append(call.name);
    }
    return names;
}

QList<RecordingAnalytics::Call> RecordingAnalytics::captured(const QString& event) const
{
    QList<Call> matching;
    for (const Call& call : _calls) {
        if (call.kind == Kind::Capture && call.name == event)
            matching.append(call);
    }
    return matching;
}

} // namespace tolvik::test
