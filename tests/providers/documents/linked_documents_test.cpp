#include "providers/documents/linked_documents.h"

#include "dev_backend.h"
#include "http_message.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "services/auth/process_sign_in.h"
#include "services/documents/document_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class LinkedDocumentsTest : public ::testing::Test
{
protected:
    LinkedDocumentsTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        DocumentService service{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
        first = test::waitForTask(service.createDocument(QString(), acme, QStringLiteral("First"))).id;
        second = test::waitForTask(service.createDocument(QString(), acme, QStringLiteral("Second"))).id;
        process.backend()->clearRequestLog();
    }

    // The sign-out ends the session's work in flight (a token refresh) before its client goes.
    ~LinkedDocumentsTest() override { window.signOut(); }

    LinkedDocuments& loaded(const QString& key)
    {
        LinkedDocuments& holder = window.state().read(linkedDocumentsProvider(key));
        EXPECT_TRUE(test::pumpUntil([&] { return holder.state().documents || holder.state().error; }));
        return holder;
    }
    qsizetype lookups()
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/documents/by-ids"), "POST").size();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
    QString acme;
    QString first;
    QString second;
};

TEST_F(LinkedDocumentsTest, OneRequestGivesTheReadableDocumentsOfTheKeyByTheirIds)
{
    EXPECT_EQ(linkedDocumentsKey(QSet<QString>{QStringLiteral("b"), QStringLiteral("a"), QString()}), QStringLiteral("a,b"));

    const QString key = linkedDocumentsKey(QSet<QString>{second, first, QStringLiteral("gone")});
    const LinkedDocuments& holder = loaded(key);
    ASSERT_TRUE(holder.state().documents);
    const QMap<QString, Document>& documents = *holder.state().documents;
    EXPECT_EQ(documents.size(), 2) << "an unknown id is simply absent";
    EXPECT_EQ(documents.value(first).title, QStringLiteral("First"));
    EXPECT_EQ(documents.value(second).title, QStringLiteral("Second"));
    EXPECT_EQ(lookups(), 1);

    const LinkedDocuments& none = loaded(QString());
    EXPECT_TRUE(none.state().documents && none.state().documents->isEmpty());
    EXPECT_EQ(lookups(), 1) << "the empty key asks for nothing";
}

TEST_F(LinkedDocumentsTest, AFailedLookupIsTheHoldersError)
{
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/documents/by-ids"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    const LinkedDocuments& holder = loaded(first);
    EXPECT_FALSE(holder.state().documents);
    EXPECT_TRUE(holder.state().error);
}

TEST_F(LinkedDocumentsTest, ALookupThatFailedWhileShownIsMadeAgainByItself)
{
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    failing.times = 1;
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/documents/by-ids"), failing);
    LinkedDocuments& holder = window.state().read(linkedDocumentsProvider(first));
    QObject view;
    QObject::connect(&holder, &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().error.has_value(); }));
    EXPECT_FALSE(holder.state().documents);
    EXPECT_EQ(lookups(), 1);

    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().documents.has_value(); })) << "made again without Retry";
    EXPECT_EQ(holder.state().documents->value(first).title, QStringLiteral("First"));
    EXPECT_FALSE(holder.state().error);
    EXPECT_EQ(lookups(), 2);
}

TEST_F(LinkedDocumentsTest, ARefusedLookupWaitsForTheNextAsk)
{
    devbackend::ScriptedAnswer refusing = devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}});
    refusing.times = 0;
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/documents/by-ids"), refusing);
    LinkedDocuments& holder = window.state().read(linkedDocumentsProvider(first));
    QObject view;
    QObject::connect(&holder, &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().error.has_value(); }));
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return lookups() > 1; }, 300));
}

} // namespace
} // namespace tolvik
