#include "providers/embeds/embed_people_notifier.h"

#include "dev_backend.h"
#include "providers/state/failed_read_retry.h"
#include "documents/embed_routes.h"
#include "services/embeds/embeds_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json embedPeopleJson(int from, int count, const char* prefix = "p")
{
    Json people = Json::array();
    for (int i = from; i < from + count; ++i) {
        const std::string id = std::string(prefix) + std::to_string(i);
        people.push_back(Json{{"actor_id", id}, {"external_user_id", "ext-" + id}, {"display_name", "Person " + id}});
    }
    return people;
}

QStringList embedPeopleIds(const QList<EmbedEndUser>& people)
{
    QStringList ids;
    for (const EmbedEndUser& person : people)
        ids.append(person.actorId);
    return ids;
}

// Ada's embed "Help" in Acme, read over the stand-in; events come from the test.
class EmbedPeopleTest : public ::testing::Test
{
protected:
    EmbedPeopleTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        help = test::waitForTask(service().create(QStringLiteral("Help"), acme)).embed.id;
        setPeople(embedPeopleJson(0, 30));
    }

    EmbedsService& service() { return EmbedsService::of(ada.session()); }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    void setPeople(const Json& people) { devbackend::standInSetEmbedPeople(backend().store(), help, people); }
    QString path() const { return QStringLiteral("/api/v1/embeds/") + help + QStringLiteral("/end-users"); }
    qsizetype reads() { return backend().requestsTo(path(), "GET").size(); }

    std::unique_ptr<EmbedPeopleNotifier> make(Scheduler* retries = nullptr)
    {
        EmbedPeopleDeps deps;
        deps.embedId = help;
        deps.retries = retries;
        EmbedsService* s = &service();
        const QString id = help;
        deps.read = [s, id](std::optional<QString> cursor) { return s->endUsers(id, std::move(cursor)); };
        deps.events = [this](std::function<void(InboxEvent)> sink) {
            sinks.push_back(std::move(sink));
            return std::function<void()>([this] { sinks.clear(); });
        };
        return std::make_unique<EmbedPeopleNotifier>(std::move(deps));
    }
    void changed(const QString& embedId)
    {
        InboxEvent event;
        event.kind = QStringLiteral("embed.people_changed");
        event.data = Json{{"embed_id", embedId.toStdString()}};
        for (const auto& sink : sinks)
            sink(event);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString acme;
    QString help;
    std::vector<std::function<void(InboxEvent)>> sinks;
};

} // namespace

TEST_F(EmbedPeopleTest, PagesByTwentyFiveWithoutRepeatingAnyone)
{
    auto people = make();
    ASSERT_TRUE(test::pumpUntil([&] { return people->state().loaded; }));
    EXPECT_EQ(people->state().people.size(), 25);
    EXPECT_EQ(people->state().cursor, QStringLiteral("25"));
    EXPECT_FALSE(people->state().loading);

    // The list shifted by one meanwhile: p24 comes again on the next page.
    Json shifted = embedPeopleJson(0, 30);
    shifted.insert(shifted.begin(), Json{{"actor_id", "new"}, {"external_user_id", "x"}});
    setPeople(shifted);
    people->loadMore();
    ASSERT_TRUE(test::pumpUntil([&] { return !people->state().loading; }));
    EXPECT_EQ(people->state().people.size(), 30);
    EXPECT_EQ(embedPeopleIds(people->state().people).count(QStringLiteral("p24")), 1);
    EXPECT_FALSE(people->state().cursor);
    people->loadMore();
    EXPECT_FALSE(people->state().loading) << "no cursor: nothing more to read";
}

TEST_F(EmbedPeopleTest, AFreshFirstPageReplacesOnePageAndLeadsSeveral)
{
    const QList<EmbedEndUser> page = EmbedEndUsersPage::fromJson(Json{{"items", embedPeopleJson(0, 25, "n")}}).items;
    const QList<EmbedEndUser> onePage = EmbedEndUsersPage::fromJson(Json{{"items", embedPeopleJson(0, 25)}}).items;
    const EmbedPeopleMerge replaced = mergeFirstEmbedPeoplePage(page, onePage);
    EXPECT_FALSE(replaced.keepCursor);
    EXPECT_EQ(embedPeopleIds(replaced.people), embedPeopleIds(page));

    QList<EmbedEndUser> twoPages = onePage;
    twoPages.append(EmbedEndUsersPage::fromJson(Json{{"items", embedPeopleJson(25, 3)}}).items);
    QList<EmbedEndUser> overlapping = page.mid(0, 24);
    overlapping.append(twoPages[3]); // p3 moved onto the new first page
    const EmbedPeopleMerge merged = mergeFirstEmbedPeoplePage(overlapping, twoPages);
    EXPECT_TRUE(merged.keepCursor);
    ASSERT_EQ(merged.people.size(), 25 + 27);
    EXPECT_EQ(merged.people[24].actorId, QStringLiteral("p3"));
    EXPECT_EQ(merged.people[25].actorId, QStringLiteral("p0")) << "the rest follow in their old order";
    EXPECT_EQ(embedPeopleIds(merged.people).count(QStringLiteral("p3")), 1);
}

TEST_F(EmbedPeopleTest, ABurstOfEventsDuringAReadGivesOneMoreReadTwoSecondsAfterItsStart)
{
    backend().holdAnswers("GET", path());
    auto people = make();
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));

    changed(QStringLiteral("another-embed"));
    changed(help);
    process.clock().advanceMs(300);
    changed(help);
    process.clock().advanceMs(300);
    changed(help);
    backend().releaseHeld();
    ASSERT_TRUE(test::pumpUntil([&] { return people->state().loaded; }));
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(reads(), 1) << "nothing sooner than 2 s after the first read started";

    process.clock().advanceMs(1399);
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(reads(), 1);
    process.clock().advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    backend().stopHolding();
    EXPECT_TRUE(test::pumpUntil([&] { return !people->catchUp().isDraining(); }));
    process.clock().advanceMs(5000);
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(reads(), 2) << "the whole burst gave one read";

    changed(QStringLiteral("another-embed"));
    process.clock().advanceMs(5000);
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(reads(), 2) << "another embed's event reads nothing";
}

TEST_F(EmbedPeopleTest, AWrongKindNameFailsThePageAndRetryReadsItAgain)
{
    Json people = embedPeopleJson(0, 3);
    people[1]["display_name"] = 5;
    setPeople(people);
    auto holder = make();
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error.has_value(); }));
    EXPECT_FALSE(holder->state().loaded);
    EXPECT_TRUE(holder->state().people.isEmpty());
    EXPECT_EQ(*holder->state().error, QStringLiteral("Something went wrong. Please try again."));

    setPeople(embedPeopleJson(0, 3));
    holder->retry();
    EXPECT_TRUE(holder->state().loading);
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().loaded; }));
    EXPECT_EQ(holder->state().people.size(), 3);
    EXPECT_FALSE(holder->state().error);
}

// A first page that failed while shown is read again by itself after the wait; a failure that
// will not pass (a record of the wrong kind) waits for Retry.
TEST_F(EmbedPeopleTest, AFirstPageThatFailedWhileShownIsReadAgainByItself)
{
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    failing.times = 1;
    backend().overrideRoute("GET", path(), failing);
    auto holder = make(&process.clock());
    QObject view;
    QObject::connect(holder.get(), &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().error.has_value(); }));
    EXPECT_FALSE(holder->state().loaded);
    const qsizetype before = reads();

    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().loaded; })) << "read again without Retry";
    EXPECT_EQ(holder->state().people.size(), 25);
    EXPECT_FALSE(holder->state().error);
    EXPECT_EQ(reads(), before + 1);

    Json people = embedPeopleJson(0, 3);
    people[1]["display_name"] = 5;
    setPeople(people);
    auto broken = make(&process.clock());
    QObject::connect(broken.get(), &StateNotifierBase::changed, &view, [] {});
    ASSERT_TRUE(test::pumpUntil([&] { return broken->state().error.has_value(); }));
    const qsizetype refused = reads();
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return reads() > refused; }, 300)) << "a bad record waits for Retry";
}

} // namespace tolvik
