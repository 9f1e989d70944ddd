#include "services/documents/document_service.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "services/auth/process_sign_in.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class QaEvidenceServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        member = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        outsider = backend.createAccount(QStringLiteral("otto@example.com"), QStringLiteral("Otto"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), member.userId);
        token = member.accessToken;
        test::showProcessTokens([this]() -> std::optional<QString> {
            if (token.isEmpty())
                return std::nullopt;
            return token;
        });
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount member;
    test::DevBackendAccount outsider;
    QString team;
    QString token;
    DocumentService service{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
};

TEST_F(QaEvidenceServiceTest, ReadsTheReportsScreenshotsAndDropsTheUnreadable)
{
    const QString report = devbackend::standInPutQaReport(
        backend->store(), team, member.userId, QStringLiteral("Browser QA: checkout"),
        Json::array({Json{{"url", "https://qa.example/1.png"}, {"test_name", "Checkout"}, {"observed_outcome", "passed"}},
                     Json{{"url", "  "}, {"test_name", "Checkout"}}, "not an object",
                     Json{{"url", "https://qa.example/2.png"}, {"test_name", "  "}}}));

    const QList<QaEvidenceScreenshot> shots = test::waitForTask(service.getQaEvidence(report));
    ASSERT_EQ(shots.size(), 2);
    EXPECT_EQ(shots[0].testName, QStringLiteral("Checkout"));
    EXPECT_EQ(shots[1].url, QStringLiteral("https://qa.example/2.png"));
    EXPECT_FALSE(shots[1].testName);

    // The report is a document of its team with the browser report's metadata.
    const std::optional<Document> document = test::waitForTask(service.getDocument(report));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isBrowserQaReport());
    EXPECT_TRUE(document->hasQaEvidence());

    token = outsider.accessToken;
    EXPECT_THROW(test::waitForTask(service.getQaEvidence(report)), BackendApiException);
    token.clear();
    try {
        test::waitForTask(service.getQaEvidence(report));
        ADD_FAILURE() << "answered without a session";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Not signed in");
    }
}

} // namespace
} // namespace tolvik
