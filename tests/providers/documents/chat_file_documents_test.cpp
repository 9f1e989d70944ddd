#include "providers/documents/chat_file_documents.h"

#include "models/teams/team.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "support/requests_settled.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "store.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace tolvik {
namespace {

// Alice signed in with her personal team active, over the stand-in.
class ChatFileDocumentsTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        personal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        signInAlice();
        ASSERT_TRUE(test::teamsWiringSpinUntil(
            [&] { return state->read(activeWorkspaceTeamIdProvider).state() == std::optional<QString>(personal); }));
        files().setShowDocumentsRoute([this] { ++routeJumps; });
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return documents().holdsActiveList(); }));
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        test::settleRequests();
        TeamsWiringTest::TearDown();
    }

    ChatFileDocumentsNotifier& files() { return state->read(chatFileDocumentsProvider); }
    AllDocumentsNotifier& documents() { return state->read(allDocumentsProvider); }

    ChatFileForDocuments file(const QString& name, const QString& url, bool own = false)
    {
        ChatFileForDocuments f;
        f.messageId = QStringLiteral("m-") + name;
        f.roomId = QStringLiteral("room-1");
        f.fileUrl = url;
        f.fileName = name;
        f.fileSize = 2048;
        f.own = own;
        return f;
    }
    ChatFileForDocuments remote(const QString& name)
    {
        return file(name, url + QStringLiteral("/storage/v1/object/public/documents/chat_uploads/room-1/") + name);
    }

    // Why the task failed, or none when it did not.
    template<typename T>
    std::optional<QString> failureOf(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }

    qsizetype documentPosts() { return backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST").size(); }
    qsizetype uploadGrants() { return backend->requestsTo(QStringLiteral("/api/v1/documents/uploads"), "POST").size(); }

    QString personal;
    int routeJumps = 0;
    QTemporaryDir dir;
};

TEST_F(ChatFileDocumentsTest, ARemoteFileIsRegisteredByItsAddressThenOpenedInDocuments)
{
    const ChatFileForDocuments report = remote(QStringLiteral("Q3 report.pdf"));
    int savingNotices = 0;
    const auto outcome = test::waitForTask(files().openInDocuments(report, [&] { ++savingNotices; }));

    EXPECT_EQ(outcome, ChatFileDocumentsNotifier::Outcome::saved);
    EXPECT_EQ(savingNotices, 1);
    EXPECT_EQ(uploadGrants(), 0);
    const QList<devbackend::HttpRequest> posts = backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = test::teamsRequestBody(posts[0]);
    EXPECT_EQ(body.value("type", ""), "imported");
    EXPECT_EQ(body.value("title", ""), "Q3 report.pdf");
    EXPECT_EQ(body.value("file_name", ""), "Q3 report.pdf");
    EXPECT_EQ(body.value("file_url", ""), report.fileUrl.toStdString());
    EXPECT_EQ(body.value("file_size", 0), 2048);
    EXPECT_EQ(body.value("mime_type", ""), "application/pdf");
    EXPECT_EQ(body.value("team_id", ""), personal.toStdString());
    EXPECT_EQ(body.value("source_room_id", ""), "room-1");

    const OpenDocuments& open = state->read(openDocumentsProvider).state();
    ASSERT_TRUE(open.primary);
    EXPECT_FALSE(open.secondary);
    EXPECT_EQ(open.primary->document.fileName, std::optional<QString>(QStringLiteral("Q3 report.pdf")));
    // The opening is reported to the backend as the account's last access.
    const QString opened = QStringLiteral("/api/v1/documents/") + open.primary->document.id + QStringLiteral("/opened");
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return backend->requestsTo(opened, "POST").size() == 1; }));
    EXPECT_EQ(state->read(navigationProvider).state().activeFeature, QStringLiteral("documents"));
    EXPECT_EQ(routeJumps, 1);
    // The list learns of it, so the next tap opens instead of saving again.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return files().matchingDocument(report.fileName).has_value(); }));
    EXPECT_EQ(test::waitForTask(files().openInDocuments(report, [&] { ++savingNotices; })),
              ChatFileDocumentsNotifier::Outcome::opened);
    EXPECT_EQ(savingNotices, 1);
    EXPECT_EQ(documentPosts(), 1);
}

TEST_F(ChatFileDocumentsTest, AnExistingDocumentOpensWhenNamesMatchButNotAcrossExtensions)
{
    test::waitForTask(files().openInDocuments(remote(QStringLiteral("report.final"))));
    test::waitForTask(files().openInDocuments(remote(QStringLiteral("notes.md"))));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return documents().state().allDocuments.size() == 2; }));
    backend->clearRequestLog();

    EXPECT_EQ(test::waitForTask(files().openInDocuments(remote(QStringLiteral("Report.Final.PDF")))),
              ChatFileDocumentsNotifier::Outcome::opened);
    EXPECT_EQ(documentPosts(), 0);
    const std::optional<Document> opened = files().matchingDocument(QStringLiteral("report.final"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title, QStringLiteral("report.final"));
    EXPECT_EQ(state->read(activeDocumentProvider).state()->id, opened->id);

    EXPECT_EQ(test::waitForTask(files().openInDocuments(remote(QStringLiteral("notes.txt")))),
              ChatFileDocumentsNotifier::Outcome::saved);
    EXPECT_EQ(documentPosts(), 1);
}

TEST_F(ChatFileDocumentsTest, TwoQuickTapsOnOneMessageCreateOneDocument)
{
    const ChatFileForDocuments deck = remote(QStringLiteral("deck.pptx"));
    int savingNotices = 0;
    QCoro::Task<ChatFileDocumentsNotifier::Outcome> first = files().openInDocuments(deck, [&] { ++savingNotices; });
    QCoro::Task<ChatFileDocumentsNotifier::Outcome> second = files().openInDocuments(deck, [&] { ++savingNotices; });
    EXPECT_EQ(files().state(), QStringList{deck.messageId});

    EXPECT_EQ(test::waitForTask(std::move(first)), ChatFileDocumentsNotifier::Outcome::saved);
    EXPECT_EQ(test::waitForTask(std::move(second)), ChatFileDocumentsNotifier::Outcome::joined);
    EXPECT_EQ(savingNotices, 1);
    EXPECT_EQ(documentPosts(), 1);
    EXPECT_TRUE(files().state().isEmpty());
}

TEST_F(ChatFileDocumentsTest, TheMatchWaitsForTheWorkspacesDocumentsAndSeesAFileJustSaved)
{
    const ChatFileForDocuments guide = remote(QStringLiteral("Brand guidelines.pdf"));
    EXPECT_EQ(test::waitForTask(files().openInDocuments(guide)), ChatFileDocumentsNotifier::Outcome::saved);
    test::settleRequests();
    // As in a window that just started: nothing has loaded the list yet when the card is tapped.
    state->invalidate(allDocumentsProvider);
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(files().openInDocuments(guide)), ChatFileDocumentsNotifier::Outcome::opened);
    EXPECT_EQ(documentPosts(), 0);
    // The tap waits for the holder's own first load instead of starting another.
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/documents/"), "GET").size(), 1);

    // A tap right after a save, before the list's reload has landed, opens the new document.
    const ChatFileForDocuments deck = remote(QStringLiteral("deck.pdf"));
    EXPECT_EQ(test::waitForTask(files().openInDocuments(deck)), ChatFileDocumentsNotifier::Outcome::saved);
    EXPECT_EQ(test::waitForTask(files().openInDocuments(deck)), ChatFileDocumentsNotifier::Outcome::opened);
    EXPECT_EQ(documentPosts(), 1);
    EXPECT_EQ(state->read(activeDocumentProvider).state()->id, files().matchingDocument(deck.fileName)->id);
}

TEST_F(ChatFileDocumentsTest, TheViewersOwnDeviceFileIsUploadedAndAMissingOneFails)
{
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();

    const auto outcome =
        test::waitForTask(files().openInDocuments(file(QStringLiteral("plan.pdf"), QUrl::fromLocalFile(path).toString(), true)));
    EXPECT_EQ(outcome, ChatFileDocumentsNotifier::Outcome::saved);
    EXPECT_EQ(uploadGrants(), 1);
    const QList<devbackend::HttpRequest> posts = backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = test::teamsRequestBody(posts[0]);
    EXPECT_EQ(body.value("file_name", ""), "plan.pdf");
    EXPECT_EQ(body.value("file_size", 0), 15);
    const QString stored = QUrl(QString::fromStdString(body.value("file_url", ""))).path().section(
        QStringLiteral("/storage/v1/object/public/documents/"), 1);
    const std::optional<devbackend::StoredObject> object = backend->store().object(QStringLiteral("documents"), stored);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->data, QByteArray("%PDF-1.4\n%%EOF\n"));

    const QString gone = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.pdf"))).toString();
    EXPECT_EQ(failureOf(files().openInDocuments(file(QStringLiteral("gone.pdf"), gone, true))),
              std::optional<QString>(QStringLiteral("Local file does not exist: ") + gone));
}

TEST_F(ChatFileDocumentsTest, AnotherSendersDeviceFileIsNeverReadOrUploaded)
{
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();

    for (const QString& reference : {QUrl::fromLocalFile(path).toString(), path}) {
        SCOPED_TRACE(reference.toStdString());
        const std::optional<QString> failure =
            failureOf(files().openInDocuments(file(QStringLiteral("a.pdf"), reference, false)));
        EXPECT_EQ(failure, std::optional<QString>(QStringLiteral("This file is only on the sender's device")));
    }
    EXPECT_EQ(uploadGrants(), 0);
    EXPECT_EQ(documentPosts(), 0);
    EXPECT_FALSE(state->read(openDocumentsProvider).state().primary);
}

TEST_F(ChatFileDocumentsTest, WithoutAnyTeamTheSaveFailsWithTheTeamMessage)
{
    signInAndFetch(bob);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !state->read(activeWorkspaceTeamIdProvider).state(); }));
    backend->clearRequestLog();

    EXPECT_EQ(failureOf(files().openInDocuments(remote(QStringLiteral("a.pdf")))),
              std::optional<QString>(QStringLiteral("No team_id available (user has no personal team?)")));
    EXPECT_EQ(documentPosts(), 0);
}

TEST_F(ChatFileDocumentsTest, PersonalTeamIsRememberedOnThisDeviceElseTheUsersOwnPersonalTeam)
{
    StateContainer solo;
    int fetches = 0;
    bool failFetch = false;
    ChatFileDocumentsNotifier::Options options;
    options.myTeams = [&]() -> QCoro::Task<TeamsWithRoles> {
        ++fetches;
        if (failFetch)
            throw std::runtime_error("offline");
        Team work;
        work.id = QStringLiteral("work");
        work.teamType = TeamType::company;
        work.createdBy = QStringLiteral("u-solo");
        Team othersHome = work;
        othersHome.id = QStringLiteral("others-home");
        othersHome.teamType = TeamType::personal;
        othersHome.createdBy = QStringLiteral("u-other");
        Team home = othersHome;
        home.id = QStringLiteral("home");
        home.createdBy = QStringLiteral("u-solo");
        co_return TeamsWithRoles{{work, othersHome, home}, {}};
    };
    StateContainer scope(solo, {chatFileDocumentsProvider.overrideWith([options](StateContainer& c) {
                             return std::make_unique<ChatFileDocumentsNotifier>(c, options);
                         })});
    ChatFileDocumentsNotifier& notifier = scope.read(chatFileDocumentsProvider);

    EXPECT_EQ(test::waitForTask(notifier.fetchOwnPersonalTeamId()), std::nullopt);
    EXPECT_EQ(fetches, 0);

    solo.read(teamsUserProvider).setUserId(QStringLiteral("u-solo"));
    EXPECT_EQ(test::waitForTask(notifier.fetchOwnPersonalTeamId()), std::optional<QString>(QStringLiteral("home")));
    EXPECT_EQ(fetches, 1);
    // The fetched id is not remembered.
    EXPECT_FALSE(solo.read(cachedPersonalTeamIdProvider).state());

    failFetch = true;
    EXPECT_EQ(test::waitForTask(notifier.fetchOwnPersonalTeamId()), std::nullopt);

    solo.read(cachedPersonalTeamIdProvider).update(QStringLiteral("remembered"), QStringLiteral("u-solo"));
    EXPECT_EQ(test::waitForTask(notifier.fetchOwnPersonalTeamId()), std::optional<QString>(QStringLiteral("remembered")));
    EXPECT_EQ(fetches, 2);
    test::settleRequests();
}

} // namespace
} // namespace tolvik
