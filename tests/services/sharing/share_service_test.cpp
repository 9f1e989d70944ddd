#include "core/config/app_constants.h"
#include "models/sharing/share_summary.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "services/sharing/share_service.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include "support/process_tokens.h"
#include "services/auth_http/dio_service.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QUrlQuery>

#include <cstdio>

namespace tolvik {

// Ana owns a task in the Acme workspace; Bo and Cy are members of Acme, Bo
// also of Design.
class ShareServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        cy = backend.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        backend->addTeamMember(acme, cy.userId, QStringLiteral("member"));
        design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(design, bo.userId, QStringLiteral("member"));
        backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("goal-1"), ana.userId, acme,
                                           QStringLiteral("Grow"), {}, {}, {}, {}, false});
        backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("t1"), ana.userId, acme,
                                           QStringLiteral("Launch"), {}, QStringLiteral("task"),
                                           QStringLiteral("goal-1"), QStringLiteral("goal"), false});
        backend->store().putShareResource({QStringLiteral("document"), QStringLiteral("d1"), ana.userId, acme,
                                           QStringLiteral("Notes"), {}, {}, {}, {}, false});
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
    }
    void TearDown() override
    {
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void signIn(const test::DevBackendAccount& account)
    {
        test::waitForTask(auth->signInWithPassword(account.email, account.password));
    }

    QList<devbackend::HttpRequest> sharesRequests()
    {
        QList<devbackend::HttpRequest> found;
        for (const auto& request : backend->requestLog()) {
            if (request.path.startsWith(QLatin1String("/api/v1/shares")))
                found.append(request);
        }
        return found;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana, bo, cy;
    QString acme, design;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    ShareService service{std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens())};
};

namespace {

template<typename T>
std::exception_ptr shareFailureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST_F(ShareServiceTest, GrantsRoundTripThroughTheStandIn)
{
    signIn(ana);
    const auto team = test::waitForTask(service.createShare(SharePermission::Edit, QStringLiteral("t1"),
                                                            ResourceType::Task, design, TargetType::Team));
    ASSERT_TRUE(team);
    EXPECT_EQ(team->targetScope, TeamScope::Members);
    EXPECT_EQ(team->sharedBy, ana.userId);
    ASSERT_TRUE(team->targetInfo);
    EXPECT_EQ(team->targetInfo->name, std::optional<QString>(QStringLiteral("Design")));
    // No scope, no cascade: neither key is sent.
    const Json firstBody = *parseJson(QByteArrayView(sharesRequests().last().body));
    EXPECT_FALSE(firstBody.contains("target_scope"));
    EXPECT_FALSE(firstBody.contains("cascade_planning"));
    EXPECT_FALSE(firstBody.contains("tied_to"));

    test::waitForTask(service.createShare(SharePermission::View, QStringLiteral("t1"), ResourceType::Task, acme,
                                          TargetType::Team, TeamScope::Admins, true, QStringLiteral("t0")));
    const Json secondBody = *parseJson(QByteArrayView(sharesRequests().last().body));
    EXPECT_EQ(secondBody["target_scope"], "admins");
    EXPECT_EQ(secondBody["cascade_planning"], true);
    EXPECT_EQ(secondBody["tied_to"], "t0");

    const Share changed = test::waitForTask(service.updateShare(team->id, SharePermission::Manage));
    EXPECT_EQ(changed.permission, SharePermission::Manage);
    QList<Share> listed = test::waitForTask(service.getSharesForResource(ResourceType::Task, QStringLiteral("t1")));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, team->id);
    EXPECT_EQ(listed[0].permission, SharePermission::Manage);

    test::waitForTask(service.deleteShare(team->id));
    listed = test::waitForTask(service.getSharesForResource(ResourceType::Task, QStringLiteral("t1")));
    ASSERT_EQ(listed.size(), 1);
    const QList<Share> removed = test::waitForTask(service.clearShares(ResourceType::Task, QStringLiteral("t1")));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_TRUE(test::waitForTask(service.getSharesForResource(ResourceType::Task, QStringLiteral("t1"))).isEmpty());
}

TEST_F(ShareServiceTest, LongGrantListsAndSummariesAreReadOffTheMainThreadInTheirOrder)
{
    signIn(ana);
    // Grants enough that reading them on the main thread takes a while.
    QByteArray grants;
    qint64 parseOnMainMs = 0;
    int rows = 2000;
    for (;; rows *= 2) {
        grants = "[";
        for (int row = 0; row < rows; ++row) {
            grants += (row ? ",{\"id\":\"s-" : "{\"id\":\"s-") + QByteArray::number(row)
                      + R"(","resource_type":"task","resource_id":"t1","target_type":"user","target_id":"u-1",)"
                        R"("permission":"view","created_at":"2026-01-01T00:00:00Z"})";
        }
        grants += "]";
        parseOnMainMs = test::mainThreadParseMs(grants);
        if (parseOnMainMs >= 200 || rows >= (1 << 18))
            break;
    }
    const test::SlowAnswer summary =
        test::answerSlowToParse(Json{{"resource_type", "task"}, {"resource_id", "t1"}, {"owner", Json{{"id", "o-1"}}}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares"), {200, {{"Content-Type", "application/json"}}, grants});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares/summary"),
                           {200, {{"Content-Type", "application/json"}}, summary.text});
    QList<Share> listed;
    ShareSummary read;
    qint64 listMs = 0;
    qint64 summaryMs = 0;
    {
        const test::MainThreadGaps gaps;
        listed = test::waitForTask(service.getSharesForResource(ResourceType::Task, QStringLiteral("t1")));
        listMs = gaps.longestMs();
    }
    {
        const test::MainThreadGaps gaps;
        read = test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
        summaryMs = gaps.longestMs();
    }
    std::printf("[ shares ] %d grants (%lld KB), parse on the main thread %lld ms, longest main-thread gap %lld ms; "
                "summary %lld KB, %lld ms against %lld ms\n",
                rows, qint64(grants.size() / 1024), qint64(parseOnMainMs), qint64(listMs),
                qint64(summary.text.size() / 1024), qint64(summaryMs), qint64(summary.parseOnMainMs));
    ASSERT_EQ(listed.size(), rows);
    EXPECT_EQ(listed.first().id, QStringLiteral("s-0"));
    EXPECT_EQ(listed.last().id, QStringLiteral("s-%1").arg(rows - 1));
    EXPECT_EQ(read.ownerId, QStringLiteral("o-1"));
    EXPECT_LT(listMs, parseOnMainMs / 2);
    EXPECT_LT(summaryMs, summary.parseOnMainMs / 2);

    // A malformed long answer still fails as a format error, where it is read.
    grants.chop(1);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/shares"), {200, {{"Content-Type", "application/json"}}, grants});
    EXPECT_THROW(test::waitForTask(service.getSharesForResource(ResourceType::Task, QStringLiteral("t1"))),
                 ShareFormatError);
}

TEST_F(ShareServiceTest, SummaryFollowsTheGrantsAndWhoAsks)
{
    signIn(ana);
    ShareSummary summary = test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
    EXPECT_EQ(summary.state, ShareReach::OnlyOwner);
    EXPECT_TRUE(summary.ownerIsViewer);
    EXPECT_EQ(summary.workspaceName, std::optional<QString>(QStringLiteral("Acme")));
    ASSERT_TRUE(summary.follows);
    EXPECT_EQ(summary.follows->role, QStringLiteral("goal"));
    EXPECT_EQ(shareChipLabel(summary), QStringLiteral("Follows its goal"));

    test::waitForTask(service.createShare(SharePermission::View, QStringLiteral("t1"), ResourceType::Task, acme,
                                          TargetType::Team, TeamScope::Everyone));
    test::waitForTask(service.createShare(SharePermission::Comment, QStringLiteral("t1"), ResourceType::Task,
                                          cy.userId, TargetType::User));
    summary = test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
    EXPECT_EQ(summary.state, ShareReach::Workspace);
    ASSERT_EQ(summary.audiences.size(), 1);
    EXPECT_TRUE(summary.audiences[0].isWorkspace);
    EXPECT_EQ(summary.audiences[0].people, 3);
    EXPECT_EQ(summary.people, 1);
    EXPECT_EQ(summary.held, std::optional<SharePermission>(SharePermission::Manage));
    EXPECT_EQ(shareChipLabel(summary), QStringLiteral("Everyone at Acme"));

    // Cy holds comment (user grant) and view (through Acme): the better one, and no sharing.
    signIn(cy);
    summary = test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
    EXPECT_FALSE(summary.ownerIsViewer);
    EXPECT_EQ(summary.held, std::optional<SharePermission>(SharePermission::Comment));
    EXPECT_FALSE(summary.canShare);
    EXPECT_FALSE(summary.canManage);
    const QList<Share> mine = test::waitForTask(service.getSharedWithMe(ResourceType::Task));
    EXPECT_EQ(mine.size(), 2);
    EXPECT_TRUE(test::waitForTask(service.getSharedWithMe(ResourceType::Document)).isEmpty());
}

// An item that follows the one above it lists who can open it through that one, marked as
// inherited, so its access menu shows the current choice; its own grant of the same audience is
// listed once, as its own.
TEST_F(ShareServiceTest, AFollowingItemListsTheAudiencesOfTheItemAboveAsInherited)
{
    signIn(ana);
    test::waitForTask(service.createShare(SharePermission::View, QStringLiteral("goal-1"), ResourceType::Task, design,
                                          TargetType::Team, TeamScope::Members));
    ShareSummary summary = test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
    ASSERT_TRUE(summary.follows);
    ASSERT_EQ(summary.audiences.size(), 1);
    EXPECT_EQ(summary.audiences[0].id, design);
    EXPECT_TRUE(summary.audiences[0].inherited);
    EXPECT_EQ(summary.audiences[0].people, 2);
    EXPECT_EQ(summary.state, ShareReach::OnlyOwner) << "what reaches it through the item above is not its own sharing";

    test::waitForTask(service.createShare(SharePermission::View, QStringLiteral("t1"), ResourceType::Task, design,
                                          TargetType::Team, TeamScope::Members));
    summary = test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
    ASSERT_EQ(summary.audiences.size(), 1);
    EXPECT_FALSE(summary.audiences[0].inherited);
}

TEST_F(ShareServiceTest, QueriesCarryExactlyTheKeysGiven)
{
    signIn(ana);
    test::waitForTask(service.getSharedWithMe());
    EXPECT_TRUE(sharesRequests().last().query.isEmpty());
    test::waitForTask(service.getSharedWithMe(ResourceType::Task));
    EXPECT_EQ(sharesRequests().last().query, QStringLiteral("resource_type=task"));

    // Bo is in Design and Acme, nobody has the goal yet: the goal is offered above the task.
    const QList<AboveItem> above = test::waitForTask(
        service.getWorkAbove(ResourceType::Task, QStringLiteral("t1"), {QStringLiteral("a"), design}));
    const QUrlQuery query(sharesRequests().last().query);
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("team_ids")), (QStringList{QStringLiteral("a"), design}));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("user_ids")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("team_scope")));
    ASSERT_EQ(above.size(), 1);
    EXPECT_EQ(above[0].resourceId, QStringLiteral("goal-1"));
    EXPECT_EQ(above[0].title, QStringLiteral("Grow"));
    EXPECT_EQ(above[0].role, QStringLiteral("goal"));
}

TEST_F(ShareServiceTest, NothingIsSentWithoutASessionOrForABadSegment)
{
    const std::exception_ptr signedOut =
        shareFailureOf(service.getShareSummary(ResourceType::Task, QStringLiteral("t1")));
    const auto* refused = failureAs<BackendApiException>(signedOut);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->message(), QStringLiteral("Not authenticated"));
    signIn(ana);
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
        try {
            test::waitForTask(service.deleteShare(bad));
            ADD_FAILURE() << "sent " << bad.toStdString();
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), std::optional<int>(404));
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
        }
    }
    EXPECT_TRUE(sharesRequests().isEmpty());
}

TEST_F(ShareServiceTest, UndoUnderAnotherAccountIsWithheld)
{
    signIn(ana);
    const auto grant = test::waitForTask(service.createShare(SharePermission::View, QStringLiteral("t1"),
                                                             ResourceType::Task, bo.userId, TargetType::User));
    ASSERT_TRUE(grant);
    signIn(bo);
    backend->clearRequestLog();
    try {
        test::waitForTask(service.deleteShare(grant->id, ana.userId));
        ADD_FAILURE() << "the undo was sent";
    } catch (const DioException& error) {
        EXPECT_EQ(error.kind(), DioErrorKind::Cancel);
        EXPECT_THROW(std::rethrow_exception(error.error()), SendWithheldException);
    }
    EXPECT_TRUE(sharesRequests().isEmpty());
}

TEST_F(ShareServiceTest, LinksResolveSignedOutWithOneRequestWithoutAToken)
{
    signIn(ana);
    const LinkShareState link = test::waitForTask(
        service.toggleLinkShare(true, SharePermission::Comment, false, QStringLiteral("d1"), ResourceType::Document));
    ASSERT_TRUE(link.enabled);
    ASSERT_TRUE(link.linkToken);
    EXPECT_EQ(link.permission, std::optional<SharePermission>(SharePermission::Comment));
    EXPECT_TRUE(test::waitForTask(service.getShareSummary(ResourceType::Document, QStringLiteral("d1"))).link);

    test::waitForTask(auth->signOut());
    backend->clearRequestLog();
    const Json resolved = test::waitForTask(service.resolveShareLink(*link.linkToken));
    EXPECT_EQ(resolved["resource_id"], "d1");
    EXPECT_EQ(resolved["title"], "Notes");
    const auto requests = sharesRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].header("Authorization").isEmpty());

    signIn(ana);
    const LinkShareState off = test::waitForTask(
        service.toggleLinkShare(false, SharePermission::View, true, QStringLiteral("d1"), ResourceType::Document));
    EXPECT_EQ(off, LinkShareState::disabled());
    EXPECT_TRUE(shareFailureOf(service.resolveShareLink(*link.linkToken)));
}

TEST_F(ShareServiceTest, ShareToRoomPostsTheItemAndGrantsTheRoom)
{
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch room"), acme,
                                             ana.userId, {ana.userId, bo.userId});
    signIn(ana);
    const RoomShareResult shared = test::waitForTask(service.shareToRoom(
        QStringLiteral("6f1c2a4e-0000-4000-8000-000000000001"), QStringLiteral("t1"), ResourceType::Task, room));
    EXPECT_EQ(shared.messageId, QStringLiteral("6f1c2a4e-0000-4000-8000-000000000001"));
    ASSERT_TRUE(shared.shareId);
    const QList<Json> messages = backend->roomMessages(room);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]["metadata"]["shared_item"], (Json{{"type", "task"}, {"id", "t1"}}));

    // Bo reaches the task through the room now; Cy asks and is told who was asked, once.
    signIn(bo);
    EXPECT_EQ(test::waitForTask(service.getShareSummary(ResourceType::Task, QStringLiteral("t1"))).held,
              std::optional<SharePermission>(SharePermission::View));
    signIn(cy);
    AccessSuggestionResult asked = test::waitForTask(service.suggestAccess(QStringLiteral("t1"), ResourceType::Task));
    EXPECT_EQ(askedLine(asked), QStringLiteral("Asked Ana"));
    asked = test::waitForTask(service.suggestAccess(QStringLiteral("t1"), ResourceType::Task, room));
    EXPECT_EQ(askedLine(asked), QStringLiteral("Already asked Ana"));
    signIn(bo);
    asked = test::waitForTask(service.suggestAccess(QStringLiteral("t1"), ResourceType::Task));
    EXPECT_EQ(askedLine(asked), QStringLiteral("You can open it now"));
}

TEST_F(ShareServiceTest, ShareWithUsersTalliesEveryOutcome)
{
    signIn(ana);
    test::waitForTask(service.createShare(SharePermission::View, QStringLiteral("d1"), ResourceType::Document,
                                          bo.userId, TargetType::User));
    // Bo already holds it (409); an unknown user is refused; the loop goes on.
    const ShareGrantTally tally = test::waitForTask(
        service.shareWithUsers(QStringLiteral("d1"), {cy.userId, bo.userId, QStringLiteral("nobody"), cy.userId}));
    EXPECT_EQ(tally.granted, 1);
    EXPECT_EQ(tally.alreadyShared, 1);
    EXPECT_EQ(tally.failed, (QStringList{QStringLiteral("nobody")}));
}

TEST(ShareGrantEachTest, TalliesByOutcomeWithoutStopping)
{
    auto refusal = [](int status) {
        HttpResponse response;
        response.status = status;
        return DioException(DioErrorKind::BadResponse, HttpRequest{}, QStringLiteral("Request failed"), {}, response);
    };
    QStringList tried;
    const ShareGrantTally tally = test::waitForTask(ShareService::grantEach(
        {QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4"), QStringLiteral("u5")},
        [&](QString id) -> QCoro::Task<void> {
            tried.append(id);
            if (id == QLatin1String("u2"))
                throw refusal(409);
            if (id == QLatin1String("u3"))
                throw refusal(500);
            if (id == QLatin1String("u4"))
                throw std::runtime_error("socket closed");
            co_return;
        }));
    EXPECT_EQ(tried.size(), 5);
    EXPECT_EQ(tally.granted, 2);
    EXPECT_EQ(tally.alreadyShared, 1);
    EXPECT_EQ(tally.failed, (QStringList{QStringLiteral("u3"), QStringLiteral("u4")}));
}

} // namespace

} // namespace tolvik
