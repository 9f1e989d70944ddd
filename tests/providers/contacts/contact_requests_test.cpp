#include "core/config/app_constants.h"
#include "database/cache/app_cache_database.h"
#include "database/cache/app_databases_path.h"
#include "providers/contacts/all_contacts_notifier.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/contacts/contact_service.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_registry.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

Json contactRequestJson(const char* id, const QString& to, const char* createdAt)
{
    return test::contactRequestWire(QString::fromUtf8(id), to, createdAt);
}

class ContactRequestsTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    }
    void TearDown() override { setAppDatabasesPathForTesting(QString()); }

    void script(const QByteArray& method, const QString& path, int status, const Json& body)
    {
        backend->overrideRoute(method, path, devbackend::ScriptedAnswer::json(status, body));
    }

    std::unique_ptr<AllContactsNotifier> makeNotifier()
    {
        AllContactsNotifier::Deps deps;
        deps.tokens = tokens();
        deps.cache = &cache;
        deps.registry = &registry;
        deps.events = [this](std::function<void(int)> sink) {
            events = std::move(sink);
            return [this] { events = nullptr; };
        };
        deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        return std::make_unique<AllContactsNotifier>([this] { return userId; }, std::move(deps));
    }

    QTemporaryDir dir;
    test::DevBackendAccount ana;
    std::optional<QString> userId;
    AppCacheDatabase cache;
    SyncRegistry registry;
    std::function<void(int)> events;
    ContactService service{tokens()};
};

TEST_F(ContactRequestsTest, SendingTurnsEveryFailureIntoItsSentence)
{
    struct Case
    {
        const char* code;
        QString sentence;
    };
    const std::vector<Case> cases = {
        {"cannot_contact_self", QStringLiteral("You can't send a contact request to yourself.")},
        {"person_not_found", QStringLiteral("This person could not be found.")},
        {"not_a_member", QStringLiteral("You're not a member of this workspace.")},
        {"not_accepting", QStringLiteral("This person isn't accepting contact requests from you.")},
        {"already_pending", QStringLiteral("A request to this person is already pending.")},
        {"already_connected", QStringLiteral("You're already connected with this person.")},
        {"some_new_code", QStringLiteral("The backend's own words.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        script("POST", QStringLiteral("/api/v1/contacts/requests"), 400,
               Json{{"error", {{"code", c.code}, {"message", "The backend's own words."}}}});
        const auto refusal
            = test::waitForTask(service.sendContactRequest(QStringLiteral("hi"), std::nullopt, ana.userId));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message, c.sentence);
    }

    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/contacts/requests"), dropped);
    const auto offline = test::waitForTask(service.sendContactRequest(QString(), std::nullopt, ana.userId));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->message, QStringLiteral("Couldn't reach the server. Check your connection and try again."));

    // The stand-in's own refusal of oneself.
    backend->clearOverrides();
    const auto self = test::waitForTask(service.sendContactRequest(QStringLiteral("hi"), std::nullopt, me.userId));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->message, QStringLiteral("You can't send a contact request to yourself."));
}

TEST_F(ContactRequestsTest, SendingTrimsTheMessageAndLeavesOutWhatIsNotGiven)
{
    EXPECT_FALSE(test::waitForTask(service.sendContactRequest(QStringLiteral("   \n "), std::nullopt, ana.userId)));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/contacts/requests"), "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(sent[0].body)), (Json{{"to_user_id", ana.userId.toStdString()}}));

    const auto again = test::waitForTask(service.sendContactRequest(QStringLiteral("  hello "), std::nullopt, ana.userId));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message, QStringLiteral("A request to this person is already pending."));
    const auto both = backend->requestsTo(QStringLiteral("/api/v1/contacts/requests"), "POST");
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(parseJson(QByteArrayView(both[1].body)),
              (Json{{"to_user_id", ana.userId.toStdString()}, {"message", "hello"}}));
}

TEST_F(ContactRequestsTest, ListingReadsCountsAndNestedSenders)
{
    const Json nested = [] {
        Json r = contactRequestJson("r1", QStringLiteral("me"), "2024-05-01T10:00:00Z");
        r["from_profile"] = {{"display_name", "Ana"}, {"avatar_url", "https://a/x.png"}};
        r["status"] = nullptr;
        return r;
    }();
    script("GET", QStringLiteral("/api/v1/contacts/requests"), 200,
           Json{{"requests", {nested, 7, contactRequestJson("r2", QStringLiteral("me"), "2024-05-02T10:00:00Z")}}});
    const IncomingContactRequests listed = test::waitForTask(service.getIncomingRequests());
    ASSERT_EQ(listed.requests.size(), 2);
    EXPECT_EQ(listed.pendingCount, 2) << "without \"pending_count\" the requests are counted";
    EXPECT_EQ(listed.requests[0].fromDisplayName(), QStringLiteral("Ana"));
    EXPECT_EQ(listed.requests[0].fromAvatarUrl(), QStringLiteral("https://a/x.png"));
    EXPECT_EQ(listed.requests[0].status(), QStringLiteral("pending"));
    EXPECT_EQ(ContactRequest::fromJson(listed.requests[0].toJson()), listed.requests[0]);

    script("GET", QStringLiteral("/api/v1/contacts/requests"), 200, Json::array());
    EXPECT_THROW(test::waitForTask(service.getIncomingRequests()), JsonFormatError);

    Json missingTime = contactRequestJson("r3", QStringLiteral("me"), "2024-05-01T10:00:00Z");
    missingTime.erase("updated_at");
    EXPECT_THROW(ContactRequest::fromJson(missingTime), std::invalid_argument);
}

// A long answer of requests is parsed, read and freed without holding the main thread.
TEST_F(ContactRequestsTest, ALongListOfRequestsKeepsTheMainThreadTurning)
{
    const test::SlowAnswer big = test::answerSlowToParse(
        Json{{"requests", Json::array({contactRequestJson("r1", QStringLiteral("me"), "2024-05-01T10:00:00Z")})},
             {"pending_count", 1}});
    // A third: copying or freeing the answer on the main thread costs about that much.
    const qint64 bound = big.parseOnMainMs / 3;
    const test::WatchedCall<int> watched = test::watchMainThreadUnder("contact requests", big, bound, [this, &big] {
        // An override answers once.
        backend->overrideRoute("GET", QStringLiteral("/api/v1/contacts/requests"), {200, {}, big.text});
        return [](ContactService& contacts) -> QCoro::Task<int> {
            co_return int((co_await contacts.getIncomingRequests()).requests.size());
        }(service);
    });
    EXPECT_EQ(watched.result, 1);
    EXPECT_LT(watched.longestGapMs, bound);
}

TEST_F(ContactRequestsTest, AnsweringEncodesTheIdAsOnePathSegment)
{
    EXPECT_THROW(test::waitForTask(service.answerRequest(QStringLiteral("../x"), true)), BackendApiException);
    script("POST", QStringLiteral("/api/v1/contacts/requests/a b?/answer"), 200, Json{{"chat_room_id", "room-9"}});
    EXPECT_EQ(test::waitForTask(service.answerRequest(QStringLiteral("a b?"), false)), QStringLiteral("room-9"));
    const auto answers = backend->requestLog();
    ASSERT_EQ(answers.size(), 1) << "an id holding \"/\" is never sent";
    EXPECT_EQ(answers[0].rawPath, QStringLiteral("/api/v1/contacts/requests/a%20b%3F/answer"));
    EXPECT_EQ(parseJson(QByteArrayView(answers[0].body)), (Json{{"answer", "decline"}}));
}

TEST_F(ContactRequestsTest, AcceptingOverTheStandInOpensTheDirectRoomAndTellsBothPeople)
{
    token = ana.accessToken;
    ASSERT_FALSE(test::waitForTask(service.sendContactRequest(QStringLiteral("Hi!"), std::nullopt, me.userId)));
    token = me.accessToken;
    userId = me.userId;
    auto notifier = makeNotifier();
    ASSERT_TRUE(test::waitForTask(notifier->refreshRequests()));
    ASSERT_EQ(notifier->state().incomingRequests.size(), 1);
    const ContactRequest request = notifier->state().incomingRequests.first();
    EXPECT_EQ(request.fromDisplayName(), QStringLiteral("Ana"));
    EXPECT_EQ(request.message(), QStringLiteral("Hi!"));

    const ContactAnswerOutcome outcome = test::waitForTask(notifier->answer(request.id(), true));
    ASSERT_TRUE(outcome.roomId) << outcome.refusal.value_or(QString()).toStdString();
    EXPECT_FALSE(outcome.refusal);
    EXPECT_TRUE(backend->store().isParticipant(*outcome.roomId, me.userId));
    EXPECT_TRUE(backend->store().isParticipant(*outcome.roomId, ana.userId));
    EXPECT_TRUE(notifier->state().incomingRequests.isEmpty());
    EXPECT_EQ(notifier->state().answeringId, std::nullopt);
    for (const QString& who : {me.userId, ana.userId}) {
        const auto inbox = backend->store().inboxAfter(who, 0, 0, 10);
        ASSERT_FALSE(inbox.isEmpty());
        EXPECT_EQ(inbox.last().second.value("type", ""), "contact.request_changed");
    }
    // The answered list reaches the cache.
    EXPECT_TRUE(test::pumpUntil([&] { return test::waitForTask(cache.getContactRequests()).isEmpty(); }));
}

TEST_F(ContactRequestsTest, HydrationShowsOnlyTheSignedInUsersRequestsNewestFirst)
{
    test::waitForTask(cache.saveContactRequests(
        {ContactRequest::fromJson(contactRequestJson("old", me.userId, "2024-05-01T10:00:00Z")),
         ContactRequest::fromJson(contactRequestJson("theirs", QStringLiteral("someone-else"), "2024-05-03T10:00:00Z")),
         ContactRequest::fromJson(contactRequestJson("new", me.userId, "2024-05-02T10:00:00Z"))}));
    userId = me.userId;
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/contacts/requests"), silent);
    auto notifier = makeNotifier();
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier->state().isLoading; }));
    QStringList ids;
    for (const ContactRequest& r : notifier->state().incomingRequests)
        ids << r.id();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    EXPECT_EQ(notifier->state().pendingCount, 2);
    const auto domains = registry.all();
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].name, QStringLiteral("contact"));
    EXPECT_EQ(domains[0].priority, SyncPriority::low);
    EXPECT_FALSE(domains[0].blocking);

    // A cache read that ends after the backend answered does not bring back the older list.
    script("GET", QStringLiteral("/api/v1/contacts/requests"), 200,
           Json{{"requests", {contactRequestJson("fresh", me.userId, "2024-05-04T10:00:00Z")}}});
    ASSERT_TRUE(test::waitForTask(notifier->refreshRequests()));
    test::waitForTask(cache.saveContactRequests(
        {ContactRequest::fromJson(contactRequestJson("old", me.userId, "2024-05-01T10:00:00Z"))}));
    test::waitForTask(notifier->hydrateFromCache());
    ASSERT_EQ(notifier->state().incomingRequests.size(), 1);
    EXPECT_EQ(notifier->state().incomingRequests[0].id(), QStringLiteral("fresh"));

    notifier->signedOut();
    EXPECT_EQ(notifier->state(), ContactCacheState{});
}

TEST_F(ContactRequestsTest, ADeclineRefusedByTheBackendComesBackOnTop)
{
    userId = me.userId;
    script("GET", QStringLiteral("/api/v1/contacts/requests"), 200,
           Json{{"requests",
                 {contactRequestJson("r1", me.userId, "2024-05-02T10:00:00Z"),
                  contactRequestJson("r2", me.userId, "2024-05-01T10:00:00Z")}},
                {"pending_count", 5}});
    auto notifier = makeNotifier();
    ASSERT_TRUE(test::waitForTask(notifier->refreshRequests()));
    EXPECT_EQ(notifier->state().pendingCount, 5);

    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over."}}}});
    refused.delayMs = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/contacts/requests/r2/answer"), refused);
    auto declining = notifier->answer(QStringLiteral("r2"), false);
    // Gone at once, and every other answer waits its turn.
    ASSERT_EQ(notifier->state().incomingRequests.size(), 1);
    EXPECT_EQ(notifier->state().pendingCount, 4);
    EXPECT_EQ(notifier->state().answeringId, QStringLiteral("r2"));
    const ContactAnswerOutcome busy = test::waitForTask(notifier->answer(QStringLiteral("r1"), true));
    EXPECT_EQ(busy.refusal, QStringLiteral("This request is already answered."));

    const ContactAnswerOutcome outcome = test::waitForTask(std::move(declining));
    EXPECT_EQ(outcome.refusal, QStringLiteral("Server fell over."));
    QStringList ids;
    for (const ContactRequest& r : notifier->state().incomingRequests)
        ids << r.id();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));
    EXPECT_EQ(notifier->state().pendingCount, 5);
    EXPECT_EQ(notifier->state().answeringId, std::nullopt);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/contacts/requests/r1/answer"), "POST").size(), 0);

    // A realtime change refreshes the list.
    script("GET", QStringLiteral("/api/v1/contacts/requests"), 200, Json{{"requests", Json::array()}});
    ASSERT_TRUE(events);
    events(0);
    EXPECT_TRUE(test::pumpUntil([&] { return notifier->state().incomingRequests.isEmpty(); }));
}

TEST_F(ContactRequestsTest, TheCountShownIsNeverBelowTheListedRequests)
{
    struct Case
    {
        int listed;
        qint64 pendingCount;
        qint64 shown;
    };
    for (const Case& c : {Case{2, 5, 5}, Case{3, 1, 3}}) {
        SCOPED_TRACE(c.listed);
        Json requests = Json::array();
        for (int i = 0; i < c.listed; ++i)
            requests.push_back(contactRequestJson(std::to_string(i).c_str(), me.userId, "2024-05-01T10:00:00Z"));
        script("GET", QStringLiteral("/api/v1/contacts/requests"), 200,
               Json{{"requests", requests}, {"pending_count", c.pendingCount}});
        userId = me.userId;
        StateContainer root;
        StateContainer scope(root, {allContactsProvider.overrideWith([this](StateContainer&) { return makeNotifier(); }),
                                    incomingContactsProvider.inScope(), pendingContactCountProvider.inScope()});
        EXPECT_EQ(scope.read(incomingContactsProvider).state(), std::nullopt) << "loading with nothing cached";
        ASSERT_TRUE(test::waitForTask(scope.read(allContactsProvider).refreshRequests()));
        EXPECT_EQ(scope.read(pendingContactCountProvider).state(), c.shown);
        ASSERT_TRUE(scope.read(incomingContactsProvider).state());
        EXPECT_EQ(scope.read(incomingContactsProvider).state()->size(), c.listed);
    }
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(ContactRequestsTest, AListFetchedForAnAccountThatHasSinceSwitchedIsDropped)
{
    userId = me.userId;
    script("GET", QStringLiteral("/api/v1/contacts/requests"), 200,
           Json{{"requests", {contactRequestJson("r1", me.userId, "2024-05-02T10:00:00Z")}}, {"pending_count", 1}});
    auto notifier = makeNotifier();
    // The request is on its way when another account signs in.
    auto refreshing = notifier->refreshRequests();
    userId = ana.userId;
    EXPECT_FALSE(test::waitForTask(std::move(refreshing)));
    EXPECT_TRUE(notifier->state().incomingRequests.isEmpty());
    EXPECT_EQ(notifier->state().pendingCount, 0);
    EXPECT_TRUE(test::waitForTask(cache.getContactRequests()).isEmpty());
}

} // namespace
} // namespace tolvik
