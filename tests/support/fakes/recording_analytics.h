#pragma once

#include "services/analytics/analytics.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

namespace tolvik::test {

// Analytics for tests: records every call in order. Installs itself as the
// process analytics while alive.
class RecordingAnalytics final : public Analytics
{
public:
    enum class Kind { Capture, Identify, Reset, Exception };

    struct Call
    {
        Kind kind;
        QString name; // event name for Capture, user id for Identify
        Json properties;
        QString error;
        QString stack;
        bool fatal = false;
    };

    RecordingAnalytics();
    ~RecordingAnalytics() override;

    using Analytics::capture;
    void capture(const QString& event, const Json& properties) override;
    void identify(const QString& userId, const Json& properties) override;
    void reset() override;
    void captureException(const QString& error, const QString& stack, bool fatal) override;
    QCoro::Task<> flush() override;

    const QList<Call>& calls() const { return _calls; }
    // Event names captured, in order.
    QStringList events() const;
    QList<Call> captured(const QString& event) const;
    int flushCount() const { return _flushes; }
    void clear() { _calls.clear(); }

private:
    QList<Call> _calls;
    int _flushes = 0;
};

} // namespace tolvik::test
