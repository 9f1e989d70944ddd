#include "services/admin/wendo_monitor_service.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "http_message.h"
#include "models/common/record_json.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_request.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// A monitor client whose signed client sends `token` and never refreshes.
std::unique_ptr<WendoMonitorService> wendoServiceWithToken(std::function<std::optional<QString>()> token)
{
    DioOptions options;
    options.connectTimeoutMs = WendoMonitorService::kConnectTimeoutMs;
    options.receiveTimeoutMs = WendoMonitorService::kReceiveTimeoutMs;
    auto client = std::make_unique<DioClient>(options);
    DioClient* raw = client.get();
    client->addInterceptor(std::make_shared<AuthInterceptor>(
        raw,
        [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> current = token();
            co_return current;
        },
        []() -> QCoro::Task<std::optional<AuthResponse>> { co_return std::nullopt; }));
    return std::make_unique<WendoMonitorService>(std::move(client));
}

template <typename T>
std::optional<int> wendoRefusalStatus(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const DioException& refusal) {
        return refusal.response() ? std::optional<int>(refusal.response()->status) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

class WendoMonitorServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        admin = backend.createAccount(QStringLiteral("ops@example.com"), QStringLiteral("Ops"));
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        devbackend::standInSetServerOwners(backend->store(), {admin.email});
        token = admin.accessToken;
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    devbackend::HttpRequest last(const QString& path)
    {
        const auto sent = backend->requestsTo(path);
        return sent.isEmpty() ? devbackend::HttpRequest{} : sent.last();
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount admin;
    test::DevBackendAccount ada;
    std::optional<QString> token;
    std::unique_ptr<WendoMonitorService> service = wendoServiceWithToken([this] { return token; });
};

TEST_F(WendoMonitorServiceTest, ReadsTheSeededFiguresAndSendsTheFilterOnlyWhenGiven)
{
    devbackend::standInPutWendoRun(backend->store(), Json{{"id", "r1"}, {"status", "completed"}, {"model", "m1"},
                                                          {"latency_ms", 1200}});
    devbackend::standInPutWendoRun(backend->store(), Json{{"id", "r2"}, {"status", "failed"}, {"model", "m1"},
                                                          {"error_message", "Boom"}});
    const WendoSummary summary = test::waitForTask(service->getSummary(7));
    EXPECT_EQ(summary.total, 2);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_DOUBLE_EQ(summary.failureRate, 0.5);
    EXPECT_EQ(last(QStringLiteral("/api/v1/wendo-monitor/summary")).query, QStringLiteral("window_days=7"));

    EXPECT_EQ(test::waitForTask(service->getRuns(std::nullopt, 30)).size(), 2);
    EXPECT_EQ(last(QStringLiteral("/api/v1/wendo-monitor/runs")).query, QStringLiteral("window_days=30"));
    const QList<WendoRun> failed = test::waitForTask(service->getRuns(QStringLiteral("failed"), 1));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].errorMessage, QStringLiteral("Boom"));
    EXPECT_EQ(last(QStringLiteral("/api/v1/wendo-monitor/runs")).query, QStringLiteral("window_days=1&status=failed"));

    EXPECT_EQ(test::waitForTask(service->getRunDetail(QStringLiteral("r1"))).latencyMs, 1200);
    const QList<ByModelRow> models = test::waitForTask(service->getByModel(7));
    ASSERT_EQ(models.size(), 1);
    EXPECT_EQ(models[0].runs, 2);
}

TEST_F(WendoMonitorServiceTest, CapsGoAsTheirNumberKindsAndComeBackChanged)
{
    devbackend::standInSetWendoCaps(backend->store(), 300, 20000, true);
    devbackend::standInSetWendoSpend(backend->store(), ada.userId, 120.5);
    const GlobalLimit limit = test::waitForTask(service->setGlobalLimit(5000));
    EXPECT_EQ(last(QStringLiteral("/api/v1/wendo-monitor/global-limit/override")).body, QByteArray(R"({"cap":5000})"));
    EXPECT_EQ(limit.cap, 5000);
    EXPECT_EQ(limit.baseCap, 20000);
    EXPECT_EQ(limit.override, 5000.0);
    EXPECT_EQ(test::waitForTask(service->getGlobalLimit()), limit);

    const QString overridePath = QStringLiteral("/api/v1/wendo-monitor/user-usage/") + ada.userId + QStringLiteral("/override");
    const UserUsageRow row = test::waitForTask(service->setUserCapOverride(ada.userId, 750));
    EXPECT_EQ(last(overridePath).body, QByteArray(R"({"cap":750.0})"));
    EXPECT_EQ(row.override, 750.0);
    EXPECT_EQ(row.capInr, 750.0);

    const UserUsage usage = test::waitForTask(service->getUserUsage());
    EXPECT_EQ(usage.capDefault, 300);
    const auto found = std::find_if(usage.users.begin(), usage.users.end(),
                                    [&](const UserUsageRow& user) { return user.userId == ada.userId; });
    ASSERT_NE(found, usage.users.end());
    EXPECT_DOUBLE_EQ(found->spentInr, 120.5);
    EXPECT_EQ(found->override, 750.0);
}

TEST_F(WendoMonitorServiceTest, IdsGoIntoThePathAsOneEncodedSegment)
{
    backend->clearRequestLog();
    (void)wendoRefusalStatus(service->getRunDetail(QStringLiteral("a/b?c")));
    ASSERT_EQ(backend->requestLog().size(), 1);
    EXPECT_EQ(backend->requestLog().last().rawPath, QStringLiteral("/api/v1/wendo-monitor/runs/a%2Fb%3Fc"));
    EXPECT_EQ(backend->requestLog().last().query, QString());

    // Without the encoding this would reach the global limit's override.
    backend->clearRequestLog();
    EXPECT_EQ(wendoRefusalStatus(service->setUserCapOverride(QStringLiteral("../../global-limit"), 10)), 404);
    ASSERT_EQ(backend->requestLog().size(), 1);
    EXPECT_EQ(backend->requestLog().last().rawPath,
              QStringLiteral("/api/v1/wendo-monitor/user-usage/..%2F..%2Fglobal-limit/override"));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/wendo-monitor/global-limit/override")).isEmpty());
}

TEST_F(WendoMonitorServiceTest, OnlyServerAdminsAreAnsweredAndBrokenRepliesFail)
{
    token = ada.accessToken;
    EXPECT_EQ(wendoRefusalStatus(service->getSummary(7)), 403);
    EXPECT_EQ(wendoRefusalStatus(service->getGlobalLimit()), 403);
    token = admin.accessToken;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wendo-monitor/summary"),
                           devbackend::ScriptedAnswer::json(200, Json{{"by_model", {{"m1", "three"}}}}));
    EXPECT_THROW(test::waitForTask(service->getSummary(7)), RecordFormatError);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wendo-monitor/runs"),
                           devbackend::ScriptedAnswer::json(200, Json{{"runs", Json::array({Json{{"status", "failed"}}})}}));
    EXPECT_THROW(test::waitForTask(service->getRuns(std::nullopt, 7)), RecordFormatError);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wendo-monitor/global-limit"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(service->getGlobalLimit()), RecordFormatError);
}

} // namespace tolvik
