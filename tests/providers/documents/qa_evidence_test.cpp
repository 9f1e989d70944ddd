#include "providers/documents/qa_evidence_providers.h"

#include "providers/documents/documents_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/documents/document_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

class QaEvidenceDocuments final : public DocumentService
{
public:
    QCoro::Task<QList<QaEvidenceScreenshot>> getQaEvidence(QString) override
    {
        ++fetches;
        if (fail)
            throw std::runtime_error("offline");
        QList<QaEvidenceScreenshot> shots{{QStringLiteral("https://x/1.png"), std::nullopt, std::nullopt, std::nullopt}};
        co_return shots;
    }

    int fetches = 0;
    bool fail = false;
};

class QaEvidenceKeepTest : public ::testing::Test
{
protected:
    QaEvidenceKeepTest()
        : state(root, {documentServiceProvider.overrideWith([this](StateContainer&) {
                           return std::make_unique<DocumentServiceHolder>(&documents);
                       }),
                       qaEvidenceProvider.inScope()})
    {
    }

    // A watcher that goes when the returned object does.
    std::unique_ptr<QObject> watch()
    {
        auto watcher = std::make_unique<QObject>();
        listen(state.read(qaEvidenceProvider(QStringLiteral("doc-1"))), watcher.get(),
               [](const TeamLoadState<QList<QaEvidenceScreenshot>>&) {});
        return watcher;
    }
    bool held() { return state.contains(qaEvidenceProvider(QStringLiteral("doc-1"))); }
    void settle() { test::drainEvents(); }

    test::FakeClock clock;
    QaEvidenceDocuments documents;
    StateContainer root;
    StateContainer state;
};

TEST_F(QaEvidenceKeepTest, ALoadedListOutlivesItsWatchersForTenMinutes)
{
    auto first = watch();
    settle();
    ASSERT_TRUE(state.read(qaEvidenceProvider(QStringLiteral("doc-1"))).state().hasValue());
    first.reset();
    settle();
    ASSERT_TRUE(held());

    // A watcher back within the time keeps the list without loading again,
    // and its leaving starts the time afresh.
    clock.advanceMs(QaEvidenceNotifier::kKeepAliveMs - 1000);
    auto second = watch();
    settle();
    EXPECT_EQ(documents.fetches, 1);
    second.reset();
    settle();
    clock.advanceMs(QaEvidenceNotifier::kKeepAliveMs - 1000);
    settle();
    EXPECT_TRUE(held());
    clock.advanceMs(1000);
    settle();
    EXPECT_FALSE(held());

    auto third = watch();
    settle();
    EXPECT_EQ(documents.fetches, 2);
}

TEST_F(QaEvidenceKeepTest, AFailedLoadGoesWithItsLastWatcher)
{
    documents.fail = true;
    auto first = watch();
    settle();
    ASSERT_TRUE(state.read(qaEvidenceProvider(QStringLiteral("doc-1"))).state().error);
    first.reset();
    settle();
    EXPECT_FALSE(held());

    documents.fail = false;
    auto second = watch();
    settle();
    EXPECT_EQ(documents.fetches, 2);
    EXPECT_TRUE(state.read(qaEvidenceProvider(QStringLiteral("doc-1"))).state().hasValue());
}

TEST(QaEvidenceFileName, TheLastPathSegment)
{
    EXPECT_EQ(qaEvidenceFileName(QStringLiteral("https://cdn.x/qa/run%201/step-3.png?sig=1")),
              std::optional<QString>(QStringLiteral("step-3.png")));
    EXPECT_FALSE(qaEvidenceFileName(QStringLiteral("https://cdn.x")));
    EXPECT_FALSE(qaEvidenceFileName(QStringLiteral("https://cdn.x/folder/")));
    EXPECT_FALSE(qaEvidenceFileName(QStringLiteral("http://[::1")));
}

} // namespace
} // namespace tolvik
