#include "providers/library/library_overview_notifier.h"

#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

Json overviewAnswer(const QString& id, const char* title = "Team")
{
    return Json{{"document_id", id.toStdString()},
                {"collections", Json::array({Json{{"id", "c2"}, {"title", title}}})},
                {"archived_count", 2}};
}

class LibraryOverviewNotifierTest : public test::CacheFolderTest
{
protected:
    LibraryOverviewDeps deps(const QString& pageId)
    {
        LibraryOverviewDeps d;
        d.pageId = pageId;
        d.userId = QStringLiteral("u1");
        d.teamId = QStringLiteral("t1");
        d.cache = &cache;
        d.scheduler = &clock;
        d.fetch = [this](QString id) -> QCoro::Task<Json> {
            ++reads;
            if (status)
                throw BackendApiException(*status, QStringLiteral("refused"), QStringLiteral("refused"));
            if (offline)
                throw std::runtime_error("offline");
            co_return overviewAnswer(id);
        };
        d.documentChanges = [this](std::function<void(QString, std::optional<QString>)> sink) {
            documentSink = std::move(sink);
            return std::function<void()>([this] { documentSink = nullptr; });
        };
        return d;
    }
    std::optional<QString> cached(const QString& pageId)
    {
        return test::waitForTask(cache.getLibraryOverview(pageId, QStringLiteral("t1")));
    }
    static bool settled(LibraryOverviewNotifier& holder)
    {
        return test::pumpUntil([&] { return !holder.state().loading; });
    }

    DocumentCacheHelper cache{QStringLiteral("u1")};
    test::FakeClock clock;
    int reads = 0;
    std::optional<int> status;
    bool offline = false;
    std::function<void(QString, std::optional<QString>)> documentSink;
};

TEST_F(LibraryOverviewNotifierTest, TheAnswerIsCachedAndA404DropsTheCopy)
{
    {
        LibraryOverviewNotifier holder(deps(QStringLiteral("c1")));
        ASSERT_TRUE(settled(holder));
        ASSERT_TRUE(holder.state().overview);
        EXPECT_EQ(holder.state().overview->archivedCount, 2);
        ASSERT_TRUE(test::pumpUntil([&] { return cached(QStringLiteral("c1")).has_value(); }));
    }
    // Offline, the cached copy shows and the failure keeps it.
    offline = true;
    {
        LibraryOverviewNotifier holder(deps(QStringLiteral("c1")));
        ASSERT_TRUE(test::pumpUntil([&] { return holder.state().overview && !holder.state().loading; }));
        EXPECT_EQ(holder.state().overview->documentId, QStringLiteral("c1"));
    }
    offline = false;
    status = 404;
    {
        LibraryOverviewNotifier holder(deps(QStringLiteral("c1")));
        ASSERT_TRUE(test::pumpUntil([&] { return holder.state().unavailable; }));
        EXPECT_FALSE(holder.state().overview);
        ASSERT_TRUE(test::pumpUntil([&] { return !cached(QStringLiteral("c1")).has_value(); }));
    }
    // The next holder has nothing to show before it asks.
    status = 500;
    LibraryOverviewNotifier next(deps(QStringLiteral("c1")));
    ASSERT_TRUE(settled(next));
    EXPECT_FALSE(next.state().overview);
    EXPECT_TRUE(next.state().failed);
}

TEST_F(LibraryOverviewNotifierTest, The31stOverviewWrittenDropsTheOldest)
{
    for (int i = 0; i <= DocumentCacheHelper::kOverviewsPerUser; ++i) {
        LibraryOverviewNotifier holder(deps(QStringLiteral("page-%1").arg(i)));
        ASSERT_TRUE(settled(holder));
        ASSERT_TRUE(test::pumpUntil([&] { return cached(QStringLiteral("page-%1").arg(i)).has_value(); }));
    }
    EXPECT_FALSE(cached(QStringLiteral("page-0")).has_value());
    EXPECT_TRUE(cached(QStringLiteral("page-1")).has_value());
}

TEST_F(LibraryOverviewNotifierTest, EventsCloseTogetherMakeOneRead)
{
    LibraryOverviewNotifier holder(deps(QStringLiteral("c1")));
    ASSERT_TRUE(settled(holder));
    ASSERT_EQ(reads, 1);
    ASSERT_TRUE(documentSink);
    for (int i = 0; i < 5; ++i) {
        documentSink(QStringLiteral("created"), QStringLiteral("t1"));
        clock.advanceMs(80);
    }
    // Not events of this workspace, or not of the library's shape.
    documentSink(QStringLiteral("created"), QStringLiteral("t2"));
    documentSink(QStringLiteral("updated"), QStringLiteral("t1"));
    clock.advanceMs(LibraryOverviewNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return reads == 2 && !holder.state().loading; }));
    clock.advanceMs(2000);
    test::drainEvents();
    EXPECT_EQ(reads, 2);
}

TEST_F(LibraryOverviewNotifierTest, ARetitledPageShowsItsNewNameWithoutARead)
{
    LibraryOverviewNotifier holder(deps(QStringLiteral("c1")));
    ASSERT_TRUE(settled(holder));
    holder.retitle(QStringLiteral("c2"), QStringLiteral("People"));
    EXPECT_EQ(holder.state().overview->collections.first().title, QStringLiteral("People"));
    EXPECT_EQ(reads, 1);

    // Signed out: nothing is read and the holder stays loading.
    LibraryOverviewDeps nobody = deps(QStringLiteral("c1"));
    nobody.userId.reset();
    LibraryOverviewNotifier inert(std::move(nobody));
    test::drainEvents();
    EXPECT_TRUE(inert.state().loading);
    EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace tolvik
