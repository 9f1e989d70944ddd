#pragma once

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

using Json = nlohmann::ordered_json;

class Analytics;

// Who analytics identifies after sign-in.
struct AnalyticsUser
{
    QString id;
    QString email;
    QString name;
};

// Product analytics of the process. Does nothing until initialize() is given
// an API key; then events go to the analytics service in batches (bounded
// queue, a batch that fails is dropped). Events, screen views and exceptions
// are sent only while sharing is allowed (the synced "analytics.share").
// The signed-in user's e-mail and name leave the device only once sharing is
// allowed; until then the user stays known locally only. Reset always works.
// Installed as Analytics::instance() once initialised, so every caller of
// Analytics follows the same rules. Never throws.
class PostHogService
{
public:
    using ClientFactory = std::function<std::unique_ptr<Analytics>(const QString& host, const QString& apiKey)>;

    static PostHogService& instance();

    // Tests give a factory (and keep the service to themselves).
    explicit PostHogService(ClientFactory factory = {});
    ~PostHogService();
    PostHogService(const PostHogService&) = delete;
    PostHogService& operator=(const PostHogService&) = delete;

    // From "POSTHOG_API_KEY" and "POSTHOG_HOST": an empty key leaves analytics
    // off; a later call may try again while not initialised. Answers whether
    // it is initialised afterwards.
    bool initialize(const QString& apiKey, const QString& host);
    bool isInitialized() const;

    void setSharingAllowed(bool allowed);
    bool sharingAllowed() const;

    void capture(const QString& event, const Json& properties);
    void capture(const QString& event);
    void screenView(const QString& name);
    // "$exception" with "$exception_type", "$exception_message",
    // "$exception_stack_trace_raw" (only with a stack), then `properties` on top.
    void captureException(const QString& errorType, const QString& message, const std::optional<QString>& stack,
                          const Json& properties);
    void identify(const AnalyticsUser& user);
    void reset();
    [[nodiscard]] QCoro::Task<> flush();

    // The user identified locally, if any.
    std::optional<QString> identifiedUserId() const;

    // Back to uninitialised, nothing shared; Analytics::instance() is no longer this service.
    void resetForTesting();

private:
    struct Private;
    friend class PostHogServiceAnalytics;
    void sendIdentify();
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
