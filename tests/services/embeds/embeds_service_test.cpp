#include "services/embeds/embeds_service.h"

#include "dev_backend.h"
#include "documents/embed_routes.h"
#include "event_hub.h"
#include "store.h"
#include "models/common/record_json.h"
#include "models/embeds/embed_changes.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

class EmbedsServiceTest : public ::testing::Test
{
protected:
    EmbedsServiceTest()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"),
                                              ada.account().userId);
    }

    EmbedsService& service() { return EmbedsService::of(ada.session()); }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    Preferences& preferences() { return ada.session().process().preferences; }
    void answer(const QByteArray& method, const QString& path, const Json& body, int status = 200)
    {
        backend().overrideRoute(method, path, devbackend::ScriptedAnswer::json(status, body));
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString acme;
};

} // namespace

TEST_F(EmbedsServiceTest, AnEmbedsLifeOverTheStandIn)
{
    const EmbedWrite made = test::waitForTask(service().create(QStringLiteral("Help desk"), acme));
    EXPECT_EQ(made.embed.name, QStringLiteral("Help desk"));
    EXPECT_EQ(made.embed.teamId, acme);
    const QString id = made.embed.id;

    // A dry run tells what would change and stores nothing.
    const EmbedWrite preview = test::waitForTask(
        service().update(id, EmbedChanges(EmbedChangeArgs{.welcomeMessage = QStringLiteral("Hello")}), true));
    EXPECT_EQ(preview.changed.value("welcome_message", Json()), (Json{{"from", nullptr}, {"to", "Hello"}}));
    EXPECT_EQ(backend().requestLog().last().query, QStringLiteral("dry_run=true"));
    EXPECT_FALSE(test::waitForTask(service().list(acme)).first().welcomeMessage);

    const EmbedWrite saved =
        test::waitForTask(service().update(id, EmbedChanges(EmbedChangeArgs{.welcomeMessage = QStringLiteral("Hello")})));
    EXPECT_EQ(saved.embed.welcomeMessage, QStringLiteral("Hello"));
    EXPECT_EQ(backend().requestLog().last().query, QString()) << "no dry_run key on a real write";
    EXPECT_EQ(test::waitForTask(service().list(acme)).first().welcomeMessage, QStringLiteral("Hello"));

    // A rotated secret shows once; the stand-in keeps only its fingerprint after.
    const EmbedWrite rotated = test::waitForTask(service().rotateSecret(id, true));
    EXPECT_EQ(rotated.embed.secretVersion, 1);
    EXPECT_FALSE(rotated.embed.hasSecret);
    const EmbedSecret secret = test::waitForTask(service().revealSecret(id));
    EXPECT_TRUE(secret.secret().startsWith(QStringLiteral("es_")));
    EXPECT_TRUE(secret.embed().hasSecret);
    EXPECT_THROW(test::waitForTask(service().revealSecret(id)), BackendApiException);

    test::waitForTask(service().archive(id));
    EXPECT_TRUE(test::waitForTask(service().list(acme)).isEmpty());
}

TEST_F(EmbedsServiceTest, AnIdThatIsNotOnePathSegmentIsRefusedUnsent)
{
    backend().clearRequestLog();
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
        try {
            test::waitForTask(service().archive(id));
            ADD_FAILURE() << "sent for " << id.toStdString();
        } catch (const BackendApiException& refusal) {
            EXPECT_EQ(refusal.status(), 404);
            EXPECT_EQ(refusal.code(), QStringLiteral("not_found"));
            EXPECT_EQ(refusal.message(), QStringLiteral("Not found"));
        }
    }
    EXPECT_TRUE(backend().requestLog().isEmpty());
}

TEST_F(EmbedsServiceTest, AnswersAreReadByTheirRules)
{
    answer("GET", QStringLiteral("/api/v1/embeds"), Json{{"items", Json::array({Json{{"id", "e1"}}, 7, "x"})}});
    EXPECT_EQ(test::waitForTask(service().list(acme)).size(), 1) << "items that are not objects are skipped";
    answer("GET", QStringLiteral("/api/v1/embeds"), Json{{"items", nullptr}});
    EXPECT_TRUE(test::waitForTask(service().list(acme)).isEmpty());
    answer("GET", QStringLiteral("/api/v1/embeds"), Json::array());
    EXPECT_THROW(test::waitForTask(service().list(acme)), JsonFormatError) << "an answer must be an object";

    answer("POST", QStringLiteral("/api/v1/embeds/e1/sessions/revoke"),
           Json{{"embed", Json{{"id", "e1"}}}, {"revoked_sessions", 3.9}, {"changed", Json::array({1})},
                {"message", 5}});
    const EmbedWrite write = test::waitForTask(service().revokeSessions(QStringLiteral("e1")));
    EXPECT_EQ(write.revokedSessions, 3);
    EXPECT_EQ(write.changed, Json::object());
    EXPECT_EQ(write.message, QStringLiteral("5"));
    answer("POST", QStringLiteral("/api/v1/embeds/e1/archive"), Json{{"embed", "e1"}});
    EXPECT_THROW(test::waitForTask(service().archive(QStringLiteral("e1"))), RecordFormatError);

    const Json person{{"actor_id", 11}, {"external_user_id", "ext-1"}, {"blocked_at", "2026-01-01T00:00:00Z"},
                      {"linked", true}, {"by_email", "yes"}};
    answer("GET", QStringLiteral("/api/v1/embeds/e1/end-users"),
           Json{{"items", Json::array({person, "junk"})}, {"next_cursor", "c2"}});
    const EmbedEndUsersPage page = test::waitForTask(service().endUsers(QStringLiteral("e1")));
    EXPECT_EQ(backend().requestLog().last().query, QStringLiteral("limit=25")) << "no cursor key at all";
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].actorId, QStringLiteral("11"));
    EXPECT_TRUE(page.items[0].linked);
    EXPECT_FALSE(page.items[0].byEmail) << "true only for JSON true";
    EXPECT_EQ(page.nextCursor, QStringLiteral("c2"));
    answer("GET", QStringLiteral("/api/v1/embeds/e1/end-users"),
           Json{{"items", Json::array({Json{{"actor_id", "a"}, {"display_name", 5}}})}});
    EXPECT_THROW(test::waitForTask(service().endUsers(QStringLiteral("e1"), QStringLiteral("c2"))),
                 RecordFormatError)
        << "one wrong-kind name fails the page";
    EXPECT_EQ(backend().requestLog().last().query, QStringLiteral("limit=25&cursor=c2"));
}

TEST_F(EmbedsServiceTest, ALinksDetailJoinsWhatIsSet)
{
    struct Case
    {
        Json json;
        QString detail;
        QString shown;
    };
    const Case cases[] = {
        {Json{{"display_name", "Ada"}, {"company_name", "Acme"}, {"workspace", "Sales"}, {"product_name", "Widget"}},
         QStringLiteral("Ada \u00b7 Acme \u00b7 in Sales"), QStringLiteral("Widget")},
        {Json{{"workspace", "Sales"}, {"company_name", "Acme"}}, QStringLiteral("Acme \u00b7 in Sales"),
         QStringLiteral("Acme")},
        {Json{{"workspace", "Sales"}}, QStringLiteral("in Sales"), QStringLiteral("the company's product")},
        {Json{{"embed_id", 4}}, QString(), QStringLiteral("the company's product")},
    };
    for (const Case& c : cases) {
        const EmbedLink link = EmbedLink::fromJson(c.json);
        EXPECT_EQ(link.detail(), c.detail);
        EXPECT_EQ(link.shownName(), c.shown);
    }
}

TEST_F(EmbedsServiceTest, CachesReadOnlyTheirOwnShape)
{
    const QString user = ada.account().userId;
    EXPECT_FALSE(service().readCache(user, acme));
    Embed embed = Embed::fromJson(Json{{"id", "e1"}, {"name", "Help"}});
    service().writeCache(user, acme, {embed});
    ASSERT_TRUE(service().readCache(user, acme));
    EXPECT_EQ(service().readCache(user, acme)->first().name, QStringLiteral("Help"));
    EXPECT_TRUE(preferences().contains(QStringLiteral("embeds_v1_%1_%2").arg(user, acme)));

    preferences().setString(EmbedsService::cacheKey(user, acme), QStringLiteral("{\"id\": 1}"));
    EXPECT_FALSE(service().readCache(user, acme)) << "an object is not a list";
    preferences().setString(EmbedsService::cacheKey(user, acme), QStringLiteral("not json"));
    EXPECT_FALSE(service().readCache(user, acme));

    EmbedUsage usage;
    usage.month = QStringLiteral("2026-12");
    usage.spentInr = 12.5;
    usage.people.append(EmbedPersonSpend{QStringLiteral("Bo"), std::nullopt, 2});
    service().writeUsageCache(user, QStringLiteral("e1"), usage);
    const std::optional<EmbedUsage> read = service().readUsageCache(user, QStringLiteral("e1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toJson(), usage.toJson());
    EXPECT_FALSE(read->capInr);
    preferences().setString(EmbedsService::usageCacheKey(user, QStringLiteral("e1")), QStringLiteral("[1]"));
    EXPECT_FALSE(service().readUsageCache(user, QStringLiteral("e1")));
}

TEST(EmbedsSeating, OnlyA503SeatingRefusalIsPending)
{
    auto as = [](auto error) { return std::make_exception_ptr(error); };
    EXPECT_TRUE(isSeatingPending(as(BackendApiException(503, QStringLiteral("seating_unavailable"), {}))));
    EXPECT_FALSE(isSeatingPending(as(BackendApiException(503, QStringLiteral("unavailable"), {}))));
    EXPECT_FALSE(isSeatingPending(as(BackendApiException(409, QStringLiteral("seating_unavailable"), {}))));
    EXPECT_FALSE(isSeatingPending(as(std::runtime_error("x"))));
    EXPECT_FALSE(isSeatingPending(nullptr));
}

TEST_F(EmbedsServiceTest, InstructionsAreALibraryPageWhoseStaleSavesAreRefused)
{
    const QString id = test::waitForTask(service().create(QStringLiteral("Help desk"), acme)).embed.id;
    const EmbedInstructions none = test::waitForTask(service().instructions(id));
    EXPECT_FALSE(none.documentId);
    EXPECT_EQ(none.content, QString());
    ASSERT_TRUE(none.contentSha256) << "even no page has a digest to save against";

    // The first save files the page; the embed then names it.
    const EmbedInstructions first =
        test::waitForTask(service().setInstructions(id, QStringLiteral("Be brief."), none.contentSha256));
    ASSERT_TRUE(first.documentId);
    EXPECT_EQ(first.content, QStringLiteral("Be brief."));
    EXPECT_EQ(test::waitForTask(service().list(acme)).first().instructionsDocId, first.documentId);

    const EmbedInstructions second =
        test::waitForTask(service().setInstructions(id, QStringLiteral("Use tables."), first.contentSha256));
    EXPECT_EQ(second.documentId, first.documentId) << "the same page is edited";
    EXPECT_NE(second.contentSha256, first.contentSha256);

    // A save from the older text is refused, whoever sends it.
    try {
        test::waitForTask(service().setInstructions(id, QStringLiteral("Mine"), first.contentSha256));
        ADD_FAILURE() << "a stale save went through";
    } catch (const BackendApiException& e) {
        EXPECT_EQ(e.status(), 409);
        EXPECT_EQ(e.code(), QStringLiteral("document_modified"));
    }
    EXPECT_EQ(test::waitForTask(service().instructions(id)).content, QStringLiteral("Use tables."));
    EXPECT_THROW(test::waitForTask(service().setInstructions(id, QString(8001, QLatin1Char('x')), second.contentSha256)),
                 BackendApiException);
}

TEST_F(EmbedsServiceTest, SessionsUsageAvatarAndSeatingOverTheStandIn)
{
    const QString id = test::waitForTask(service().create(QStringLiteral("Help desk"), acme)).embed.id;
    devbackend::Store& store = backend().store();

    devbackend::standInSetEmbedSessions(store, id, 3);
    EXPECT_EQ(test::waitForTask(service().revokeSessions(id)).revokedSessions, 3);
    EXPECT_EQ(test::waitForTask(service().revokeSessions(id)).revokedSessions, 0) << "ended sessions stay ended";

    test::waitForTask(service().update(id, EmbedChanges(EmbedChangeArgs{.monthlyCapInr = 500.0})));
    devbackend::standInSetEmbedUsage(store, id,
                                     Json{{"month", "2026-12"}, {"spent_inr", 120.5},
                                          {"people", Json::array({{{"name", "Ravi"}, {"spent_inr", 100}}})},
                                          {"other_people_inr", 20.5}});
    const EmbedUsage usage = test::waitForTask(service().usage(id));
    EXPECT_EQ(usage.spentInr, 120.5);
    EXPECT_EQ(usage.capInr, 500.0) << "the cap is the embed's own";
    ASSERT_EQ(usage.people.size(), 1);
    EXPECT_EQ(usage.people.first().name, QStringLiteral("Ravi"));

    const EmbedWrite pictured = test::waitForTask(service().setAvatar(id, QByteArray("\x89PNG fake"), QStringLiteral("face.png")));
    ASSERT_TRUE(pictured.embed.avatarUrl);
    EXPECT_TRUE(pictured.embed.avatarUrl->contains(QStringLiteral("/storage/v1/object/public/avatars/embeds/")));
    EXPECT_THROW(test::waitForTask(service().setAvatar(id, QByteArray(), QStringLiteral("empty.png"))),
                 BackendApiException);

    devbackend::standInSetEmbedSeatingPending(store, id, true);
    EmbedRoomTable table = EmbedRoomTable::fromJson(Json{{"desks", Json::array({{{"key", "general"}, {"name", "General"}}})}});
    EXPECT_THROW(test::waitForTask(service().update(id, EmbedChanges(EmbedChangeArgs{.roomTable = table}))), BackendApiException);
    try {
        test::waitForTask(service().update(id, EmbedChanges(EmbedChangeArgs{.roomTable = table})));
    } catch (...) {
        EXPECT_TRUE(isSeatingPending(std::current_exception()));
    }
    // Other settings still save while seating runs.
    EXPECT_NO_THROW(test::waitForTask(service().update(id, EmbedChanges(EmbedChangeArgs{.name = QStringLiteral("Desk")}))));
    devbackend::standInSetEmbedSeatingPending(store, id, false);
    EXPECT_NO_THROW(test::waitForTask(service().update(id, EmbedChanges(EmbedChangeArgs{.roomTable = table}))));
}

TEST_F(EmbedsServiceTest, NewEndUsersAreToldToTheEmbedsManagersOnly)
{
    test::TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    test::TestSession cy{process, process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"))};
    backend().addTeamMember(acme, bo.account().userId, QStringLiteral("admin"));
    backend().addTeamMember(acme, cy.account().userId, QStringLiteral("member"));
    const QString id = test::waitForTask(service().create(QStringLiteral("Help desk"), acme)).embed.id;

    devbackend::standInSetEmbedPeople(backend().store(), backend().events(), id,
                                      Json::array({{{"actor_id", "a1"}, {"external_user_id", "u1"}}}));
    const auto told = [&](const QString& userId) {
        int count = 0;
        for (const auto& entry : backend().store().inboxAfter(userId, 0, 0, 100))
            if (entry.second.value("type", std::string()) == "embed.people_changed") {
                EXPECT_EQ(entry.second["data"].value("embed_id", std::string()), id.toStdString());
                ++count;
            }
        return count;
    };
    EXPECT_EQ(told(ada.account().userId), 1);
    EXPECT_EQ(told(bo.account().userId), 1);
    EXPECT_EQ(told(cy.account().userId), 0) << "a member who does not manage embeds";
    EXPECT_EQ(test::waitForTask(service().endUsers(id)).items.size(), 1);
}

} // namespace tolvik
