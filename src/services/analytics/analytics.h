#pragma once

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

using Json = nlohmann::ordered_json;

// Product analytics. Calls never block and never fail: events are queued and
// sent in the background, or dropped when no analytics service is configured.
class Analytics
{
public:
    virtual ~Analytics() = default;

    // properties: a JSON object (null counts as none).
    virtual void capture(const QString& event, const Json& properties) = 0;
    void capture(const QString& event);
    // Whether captured events go anywhere: a caller may skip building the
    // properties of a frequent event when they do not.
    virtual bool capturesEvents() const { return true; }
    // Ties later events to userId; properties are set on that person.
    virtual void identify(const QString& userId, const Json& properties) = 0;
    // Signed out: later events go to a new anonymous id.
    virtual void reset() = 0;
    virtual void captureException(const QString& error, const QString& stack, bool fatal) = 0;
    // An exception with the caller's own properties, sent as the "$exception"
    // event (see exceptionEventProperties) through capture().
    void captureExceptionEvent(const QString& errorType, const QString& message, const Json& properties);
    // Sends everything queued so far; finishes when it was sent or given up on.
    [[nodiscard]] virtual QCoro::Task<> flush() = 0;

    // The analytics service client once configure() was given a host and key,
    // otherwise a no-op.
    static Analytics& instance();
    // An empty host or key switches back to the no-op.
    static void configure(const QString& host, const QString& apiKey);
    // Makes `analytics` the process analytics (instead of what configure() set
    // up); nullptr goes back to configure()'s choice. Not owned.
    static void install(Analytics* analytics);
    // Undoes install(analytics) while it is still the one installed (whatever
    // a test has put in front of it).
    static void uninstall(const Analytics* analytics);
    static void setInstanceForTesting(Analytics* analytics);
};

// The "$exception" event's properties: "$exception_type", "$exception_message",
// "$exception_stack_trace_raw" (only with a stack), then `properties` on top.
Json exceptionEventProperties(const QString& errorType, const QString& message, const std::optional<QString>& stack,
                              const Json& properties);

} // namespace tolvik
