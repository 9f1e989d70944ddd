#include "services/analytics/posthog_service.h"

#include "platform/wire_platform.h"
#include "services/analytics/analytics.h"
#include "services/analytics/posthog_analytics.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {

// What Analytics::instance() hands out once the service is initialised: the
// same rules as the service's own calls.
class PostHogServiceAnalytics final : public Analytics
{
public:
    explicit PostHogServiceAnalytics(PostHogService& service) : _service(service) {}

    using Analytics::capture;
    void capture(const QString& event, const Json& properties) override { _service.capture(event, properties); }
    void identify(const QString& userId, const Json& properties) override
    {
        AnalyticsUser user{userId, {}, {}};
        if (properties.is_object()) {
            if (properties.contains("email") && properties["email"].is_string())
                user.email = QString::fromStdString(properties["email"].get<std::string>());
            if (properties.contains("name") && properties["name"].is_string())
                user.name = QString::fromStdString(properties["name"].get<std::string>());
        }
        _service.identify(user);
    }
    void reset() override { _service.reset(); }
    void captureException(const QString& error, const QString& stack, bool fatal) override
    {
        _service.captureException(QStringLiteral("Error"), error,
                                  stack.isEmpty() ? std::nullopt : std::optional<QString>(stack),
                                  Json{{"$exception_level", fatal ? "fatal" : "error"}});
        if (fatal)
            spawn(_service.flush(), "analytics flush"); // the process may not live to the next timer
    }
    QCoro::Task<> flush() override { return _service.flush(); }

private:
    PostHogService& _service;
};

struct PostHogService::Private
{
    PostHogService::ClientFactory factory;
    std::unique_ptr<Analytics> client;
    std::unique_ptr<PostHogServiceAnalytics> facade;
    bool sharing = false;
    std::optional<AnalyticsUser> user;
    bool userSent = false;
};

PostHogService& PostHogService::instance()
{
    static PostHogService* service = new PostHogService();
    return *service;
}

PostHogService::PostHogService(ClientFactory factory) : _d(std::make_unique<Private>())
{
    _d->factory = std::move(factory);
    if (!_d->factory) {
        _d->factory = [](const QString& host, const QString& apiKey) -> std::unique_ptr<Analytics> {
            PostHogAnalytics::Options options;
            options.keepFailedBatches = false;
            return std::make_unique<PostHogAnalytics>(host, apiKey, options);
        };
    }
}

PostHogService::~PostHogService()
{
    // By the installed pointer, not instance(): a test's override in front of
    // it would leave the freed facade installed.
    Analytics::uninstall(_d->facade.get());
}

bool PostHogService::initialize(const QString& apiKey, const QString& host)
{
    if (_d->client)
        return true;
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return false;
    QString base = host.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("https://us.i.posthog.com");
    try {
        _d->client = _d->factory(base, key);
    } catch (...) {
        _d->client.reset();
    }
    if (!_d->client)
        return false;
    _d->facade = std::make_unique<PostHogServiceAnalytics>(*this);
    Analytics::install(_d->facade.get());
    return true;
}

bool PostHogService::isInitialized() const
{
    return _d->client != nullptr;
}

void PostHogService::setSharingAllowed(bool allowed)
{
    _d->sharing = allowed;
    if (allowed)
        sendIdentify();
}

bool PostHogService::sharingAllowed() const
{
    return _d->sharing;
}

void PostHogService::capture(const QString& event, const Json& properties)
{
    if (!_d->client || !_d->sharing)
        return;
    try {
        _d->client->capture(event, properties);
    } catch (...) {
        logCaughtFailure(logCategory("analytics"), QStringLiteral("capturing %1").arg(event));
    }
}

void PostHogService::capture(const QString& event)
{
    capture(event, Json::object());
}

void PostHogService::screenView(const QString& name)
{
    capture(QStringLiteral("$screen"), Json{{"$screen_name", name.toStdString()}});
}

void PostHogService::captureException(const QString& errorType, const QString& message,
                                      const std::optional<QString>& stack, const Json& properties)
{
    capture(QStringLiteral("$exception"), exceptionEventProperties(errorType, message, stack, properties));
}

void PostHogService::identify(const AnalyticsUser& user)
{
    if (!_d->client || user.id.isEmpty())
        return;
    if (_d->user && _d->user->id != user.id)
        _d->userSent = false;
    _d->user = user;
    // Sharing off: the user stays known on this device only.
    if (_d->sharing)
        sendIdentify();
}

void PostHogService::sendIdentify()
{
    if (!_d->client || !_d->user || _d->userSent)
        return;
    _d->userSent = true;
    try {
        _d->client->identify(_d->user->id, Json{{"email", _d->user->email.toStdString()},
                                                {"name", _d->user->name.toStdString()},
                                                {"platform", kWirePlatform}});
    } catch (...) {
        logCaughtFailure(logCategory("analytics"), "identifying the user");
    }
}

void PostHogService::reset()
{
    if (!_d->client)
        return;
    _d->user.reset();
    _d->userSent = false;
    try {
        _d->client->reset();
    } catch (...) {
        logCaughtFailure(logCategory("analytics"), "resetting analytics");
    }
}

QCoro::Task<> PostHogService::flush()
{
    if (!_d->client)
        co_return;
    Analytics* client = _d->client.get();
    try {
        co_await client->flush();
    } catch (...) {
        logCaughtFailure(logCategory("analytics"), "flushing analytics");
    }
}

std::optional<QString> PostHogService::identifiedUserId() const
{
    return _d->user ? std::optional<QString>(_d->user->id) : std::nullopt;
}

void PostHogService::resetForTesting()
{
    Analytics::uninstall(_d->facade.get());
    _d->facade.reset();
    _d->client.reset();
    _d->sharing = false;
    _d->user.reset();
    _d->userSent = false;
}

} // namespace tolvik
