#include "services/documents/document_service.h"
#include "models/documents/document_link.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/documents/documents_state.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth_http/dio_service.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DocumentServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mia = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        ben = backend.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        otto = backend.createAccount(QStringLiteral("otto@example.com"), QStringLiteral("Otto"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        backend->addTeamMember(team, ben.userId, QStringLiteral("member"));
        signInAs(mia);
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

    void signInAs(const test::DevBackendAccount& account)
    {
        token = account.accessToken;
        userId = account.userId;
    }

    // Rows straight into the stand-in's store, newest first as its list reads them.
    QStringList storeDocuments(int count)
    {
        QStringList ids;
        backend->store().transaction([&] {
            for (int i = 0; i < count; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                devbackend::documentRoutesWrite(backend->store(), Json{{"id", id.toStdString()},
                                                                       {"title", "Page " + std::to_string(i)},
                                                                       {"team_id", team.toStdString()},
                                                                       {"created_by", mia.userId.toStdString()}});
                devbackend::documentRoutesIndex(backend->store(), team, id);
                ids.append(id);
            }
        });
        return ids;
    }

    QList<int> askedLimits()
    {
        QList<int> limits;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/documents/"), "GET"))
            limits.append(QUrlQuery(request.query).queryItemValue(QStringLiteral("limit")).toInt());
        return limits;
    }

    QList<qsizetype> byIdsChunks()
    {
        QList<qsizetype> sizes;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/documents/by-ids"), "POST"))
            sizes.append(qsizetype(Json::parse(request.body.toStdString())["document_ids"].size()));
        return sizes;
    }

    Document importedDocument(const QString& fileUrl)
    {
        ImportedFileRegistration file;
        file.fileName = QStringLiteral("plan.pdf");
        file.fileUrl = fileUrl;
        file.mimeType = QStringLiteral("application/pdf");
        file.teamId = team;
        return test::waitForTask(service.registerImportedFile(file));
    }

    qsizetype fileUrlRequests(const Document& document)
    {
        return backend->requestsTo(QStringLiteral("/api/v1/documents/") + document.id + QStringLiteral("/file-url")).size();
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount mia;
    test::DevBackendAccount ben;
    test::DevBackendAccount otto;
    QString team;
    QString token;
    QString userId;
    DocumentService service{[this]() -> std::optional<QString> {
                                if (token.isEmpty())
                                    return std::nullopt;
                                return token;
                            },
                            [this]() -> std::optional<QString> {
                                if (userId.isEmpty())
                                    return std::nullopt;
                                return userId;
                            },
                            Clock::instance()};
};

TEST_F(DocumentServiceTest, ListsPageByCursorUpToTheLimit)
{
    storeDocuments(460);
    const QList<Document> documents = test::waitForTask(service.getDocuments(450, team));
    EXPECT_EQ(documents.size(), 450);
    EXPECT_EQ(askedLimits(), (QList<int>{200, 200, 50}));

    backend->clearRequestLog();
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/"),
                           devbackend::ScriptedAnswer::json(200, Json{{"items", {{{"id", "only"}}, "not a row"}}}));
    const QList<Document> onePage = test::waitForTask(service.getDocuments(450, team));
    ASSERT_EQ(onePage.size(), 1);
    EXPECT_EQ(onePage[0].id, QStringLiteral("only"));
    EXPECT_EQ(askedLimits(), (QList<int>{200}));

    // A row the record refuses fails the whole read.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/"),
                           devbackend::ScriptedAnswer::json(200, Json{{"items", {{{"id", "d"}, {"title", 4}}}}}));
    EXPECT_ANY_THROW(test::waitForTask(service.getDocuments(10, team)));
}

// A long page of documents is parsed, unwrapped, read and freed without holding the main thread.
TEST_F(DocumentServiceTest, ALongPageKeepsTheMainThreadTurning)
{
    test::SlowAnswer big = test::answerSlowToParse(Json{{"items", Json::array({Json{{"id", "big"}, {"title", "Plan"}}})}});
    // In the envelope, so its long object is the one taken out of it.
    big.text = "{\"data\":" + big.text + "}";
    // A third: copying or freeing the answer on the main thread costs about that much.
    const qint64 bound = big.parseOnMainMs / 3;
    const test::WatchedCall<QString> watched = test::watchMainThreadUnder("documents page", big, bound, [this, &big] {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/"), {200, {}, big.text});
        return [](DocumentService& documents, QString inTeam) -> QCoro::Task<QString> {
            const QList<Document> read = co_await documents.getDocuments(10, inTeam);
            co_return read.size() == 1 ? read[0].id : QString();
        }(service, team);
    });
    EXPECT_EQ(watched.result, QStringLiteral("big"));
    EXPECT_LT(watched.longestGapMs, bound);
}

TEST_F(DocumentServiceTest, ReadsByIdsInChunksOfTwoHundred)
{
    const QStringList ids = storeDocuments(401);
    const QList<Document> documents = test::waitForTask(service.getDocumentsByIds(ids));
    EXPECT_EQ(documents.size(), 401);
    EXPECT_EQ(byIdsChunks(), (QList<qsizetype>{200, 200, 1}));

    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service.getDocumentsByIds({ids[0], ids[0], ids[0]})).size(), 1);
    EXPECT_EQ(byIdsChunks(), (QList<qsizetype>{1}));

    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(service.getDocumentsByIds({})).isEmpty());
    EXPECT_TRUE(byIdsChunks().isEmpty());
}

TEST_F(DocumentServiceTest, OneDocumentIsNoneWhenGoneAndRefusalsCarryTheirParts)
{
    EXPECT_FALSE(test::waitForTask(service.getDocument(QUuid::createUuid().toString(QUuid::WithoutBraces))));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/x"), devbackend::ScriptedAnswer{.status = 204});
    EXPECT_FALSE(test::waitForTask(service.getDocument(QStringLiteral("x"))));

    const struct
    {
        Json body;
        std::optional<QString> code;
        std::optional<Json> message;
        const char* text;
    } refusals[] = {
        {Json{{"error", {{"code", "too_long"}, {"message", "Title too long"}}}}, QStringLiteral("too_long"),
         Json("Title too long"), "Exception: Request failed (422): Title too long"},
        {Json{{"detail", "Nope"}}, std::nullopt, Json("Nope"), "Exception: Request failed (422): Nope"},
        {Json{{"error", {{"code", "c"}}}, {"detail", "ignored"}}, QStringLiteral("c"), std::nullopt,
         "Exception: Request failed (422)"},
    };
    for (const auto& c : refusals) {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/y"), devbackend::ScriptedAnswer::json(422, c.body));
        try {
            test::waitForTask(service.getDocument(QStringLiteral("y")));
            ADD_FAILURE() << "no refusal for " << c.body.dump();
        } catch (const DocumentRequestException& error) {
            EXPECT_EQ(error.statusCode(), 422);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_STREQ(error.what(), c.text);
        }
    }

    token.clear();
    backend->clearRequestLog();
    try {
        test::waitForTask(service.getDocument(QStringLiteral("z")));
        ADD_FAILURE() << "answered without a session";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Not signed in");
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(DocumentServiceTest, SignedFileAddressesAreCachedPerUserUntilFiveMinutesEarly)
{
    const Document document = importedDocument(QStringLiteral("documents/imports/plan.pdf"));
    ASSERT_EQ(document.fileUrl, QStringLiteral("documents/imports/plan.pdf"));

    const QString first = test::waitForTask(service.getSignedUrlForDocumentFile(document));
    EXPECT_TRUE(first.contains(QStringLiteral("token="))) << first.toStdString();
    EXPECT_EQ(test::waitForTask(service.getSignedUrlForDocumentFile(document)), first);
    EXPECT_EQ(fileUrlRequests(document), 1);

    // Ben, signed in next on the same window, gets his own address, never Mia's.
    signInAs(ben);
    const QString bens = test::waitForTask(service.getSignedUrlForDocumentFile(document));
    EXPECT_NE(bens, first);
    EXPECT_EQ(fileUrlRequests(document), 2);
    signInAs(mia);

    // A changed stored address is fetched afresh.
    Document moved = document;
    moved.fileUrl = QStringLiteral("https://files.example/plan-v2.pdf");
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/") + document.id + QStringLiteral("/file-url"),
                           devbackend::ScriptedAnswer::json(200, Json{{"url", "https://cdn.example/s?sig=2"},
                                                                      {"expires_in", 300}}));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/") + document.id + QStringLiteral("/file-url"),
                           devbackend::ScriptedAnswer::json(200, Json{{"url", "https://cdn.example/s?sig=1"},
                                                                      {"expires_in", 300}}));
    EXPECT_EQ(test::waitForTask(service.getSignedUrlForDocumentFile(moved)), QStringLiteral("https://cdn.example/s?sig=1"));
    EXPECT_EQ(fileUrlRequests(document), 3);
    // Five minutes or less of life: expired at once.
    EXPECT_EQ(test::waitForTask(service.getSignedUrlForDocumentFile(moved)), QStringLiteral("https://cdn.example/s?sig=2"));
    EXPECT_EQ(fileUrlRequests(document), 4);

    // Failures answer the stored address, or reach the caller when asked.
    const QString path = QStringLiteral("/api/v1/documents/") + document.id + QStringLiteral("/file-url");
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    down.times = 0; // the client's own repeats see it too
    backend->overrideRoute("GET", path, down);
    EXPECT_EQ(test::waitForTask(service.getSignedUrlForDocumentFile(moved)), *moved.fileUrl);
    backend->clearOverrides();
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    EXPECT_THROW(test::waitForTask(service.getSignedUrlForDocumentFile(moved, true)), DocumentRequestException);
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"url", "javascript:alert(1)"}}));
    EXPECT_EQ(test::waitForTask(service.getSignedUrlForDocumentFile(moved, true)), QString());

    Document none = document;
    none.fileUrl.reset();
    const qsizetype before = fileUrlRequests(document);
    EXPECT_EQ(test::waitForTask(service.getSignedUrlForDocumentFile(none)), QString());
    EXPECT_EQ(fileUrlRequests(document), before);
}

TEST_F(DocumentServiceTest, SigningOutForgetsTheWindowsSignedAddresses)
{
    AccountSlots slots;
    DocumentServiceHolder holder(&service, &slots);
    const Document document = importedDocument(QStringLiteral("documents/imports/plan.pdf"));
    test::waitForTask(service.getSignedUrlForDocumentFile(document));
    test::waitForTask(slots.run(AccountSlot::DocumentFileUrlsForget, AccountSlotContext{}));
    test::waitForTask(service.getSignedUrlForDocumentFile(document));
    EXPECT_EQ(fileUrlRequests(document), 2);
    holder.dispose();
}

TEST_F(DocumentServiceTest, ARefreshReadsTheSourceAgainAndSavesWhatChanged)
{
    const Document created = test::waitForTask(service.createDocument(QStringLiteral("first"), team, QStringLiteral("Notes")));

    // A source as it was: the document as it stands, nothing saved.
    SourceRefresh same = test::waitForTask(service.refreshFromSource(created.id));
    EXPECT_EQ(same.title, QStringLiteral("Notes"));
    EXPECT_EQ(same.content, QStringLiteral("first"));
    EXPECT_FALSE(same.removed);

    devbackend::standInSetImportSource(backend->store(), created.id, Json{{"title", "Notes v2"}, {"content", "second"}});
    const SourceRefresh changed = test::waitForTask(service.refreshFromSource(created.id));
    EXPECT_EQ(changed.title, QStringLiteral("Notes v2"));
    EXPECT_EQ(changed.content, QStringLiteral("second"));
    const std::optional<Document> stored = test::waitForTask(service.getDocument(created.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, QStringLiteral("second"));
    EXPECT_NE(stored->contentSha256, created.contentSha256);

    devbackend::standInSetImportSource(backend->store(), created.id, Json{{"removed", true}});
    EXPECT_TRUE(test::waitForTask(service.refreshFromSource(created.id)).removed);

    // Outside the document's team it is not there at all.
    signInAs(otto);
    EXPECT_THROW(test::waitForTask(service.refreshFromSource(created.id)), DocumentRequestException);
}

TEST_F(DocumentServiceTest, SavesOnlyEditableFieldsAgainstTheContentHash)
{
    const Document created = test::waitForTask(service.createDocument(QStringLiteral("one"), team, QStringLiteral(" Plan ")));
    EXPECT_EQ(created.title, QStringLiteral("Plan"));
    ASSERT_TRUE(created.contentSha256);
    const QString patchPath = QStringLiteral("/api/v1/documents/") + created.id;

    try {
        test::waitForTask(service.updateDocument(created.id, Json{{"title", "T"}, {"visibility", "private"}}));
        ADD_FAILURE() << "visibility was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("visibility"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(backend->requestsTo(patchPath, "PATCH").isEmpty());

    const Document saved =
        test::waitForTask(service.updateDocument(created.id, Json{{"content", "two"}}, created.contentSha256));
    EXPECT_EQ(saved.content, QStringLiteral("two"));
    ASSERT_TRUE(saved.contentSha256);
    EXPECT_NE(saved.contentSha256, created.contentSha256);

    // The first hash is stale now.
    try {
        test::waitForTask(service.updateDocument(created.id, Json{{"content", "three"}}, created.contentSha256));
        ADD_FAILURE() << "a stale save went through";
    } catch (const DocumentModifiedException& error) {
        EXPECT_TRUE(error.updatedAt());
        EXPECT_TRUE(error.message());
    }
    EXPECT_EQ(test::waitForTask(service.getDocument(created.id))->content, QStringLiteral("two"));

    backend->overrideRoute("PATCH", patchPath,
                           devbackend::ScriptedAnswer::json(
                               409, Json{{"error", {{"code", "document_modified"}, {"details", {{"updated_at", "soon"}}}}}}));
    try {
        test::waitForTask(service.updateDocument(created.id, Json{{"title", "x"}}));
        ADD_FAILURE() << "no conflict";
    } catch (const DocumentModifiedException& error) {
        EXPECT_FALSE(error.updatedAt());
        EXPECT_STREQ(error.what(), "DocumentModifiedException: the document changed elsewhere");
    }
    backend->overrideRoute("PATCH", patchPath,
                           devbackend::ScriptedAnswer::json(409, Json{{"error", {{"code", "locked"}}}}));
    try {
        test::waitForTask(service.updateDocument(created.id, Json{{"title", "x"}}));
        ADD_FAILURE() << "no refusal";
    } catch (const DocumentRequestException& error) {
        EXPECT_EQ(error.statusCode(), 409);
    }

    backend->overrideRoute("PATCH", patchPath,
                           devbackend::ScriptedAnswer{.status = 503, .headers = {}, .body = "busy", .times = 0});
    EXPECT_THROW(test::waitForTask(service.updateDocument(created.id, Json{{"title", "x"}})),
                 DocumentSaveUnreachableException);
    backend->clearOverrides();

    backend.stop();
    EXPECT_THROW(test::waitForTask(service.updateDocument(created.id, Json{{"title", "x"}})),
                 DocumentSaveUnreachableException);
    backend.startAgain();
}

// A window's service goes with the window while the last save of a closing page is answered.
TEST_F(DocumentServiceTest, ASaveAnsweredAfterTheServiceWentReadsNothingOfIt)
{
    const Document created = test::waitForTask(service.createDocument(QStringLiteral("one"), team, QStringLiteral("Plan")));
    auto owned = std::make_unique<DocumentService>([this]() -> std::optional<QString> { return token; },
                                                   [this]() -> std::optional<QString> { return userId; }, Clock::instance());
    QCoro::Task<Document> saving = owned->updateDocument(created.id, Json{{"content", "two"}}, created.contentSha256);
    owned.reset();
    EXPECT_THROW(test::waitForTask(std::move(saving)), DocumentSaveUnreachableException)
        << "the caller keeps its edit as unsent";
    EXPECT_EQ(test::waitForTask(service.getDocument(created.id))->content, QStringLiteral("two")) << "the request was sent";
}

TEST_F(DocumentServiceTest, LinkedDocumentsCarryAnIdMadeByTheClient)
{
    const Document first = test::waitForTask(
        service.createLinkedDocument(QStringLiteral("https://docs.google.com/d/1"), team, QStringLiteral("Spec")));
    const Document second = test::waitForTask(
        service.createLinkedDocument(QStringLiteral("https://docs.google.com/d/1"), team, QStringLiteral("Spec")));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.type, DocumentType::linked);
    EXPECT_EQ(first.externalUrl, QStringLiteral("https://docs.google.com/d/1"));
    const auto creates = backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST");
    ASSERT_EQ(creates.size(), 2);
    const Json sent = Json::parse(creates[0].body.toStdString());
    EXPECT_EQ(QString::fromStdString(sent["id"].get<std::string>()), first.id);
    EXPECT_FALSE(QUuid::fromString(first.id).isNull());

    // A create sent again under the same client id answers the page it made, not a second one.
    DocumentCreateOptions options;
    options.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    options.kind = QStringLiteral("decision");
    const Document made = test::waitForTask(service.createDocument(QStringLiteral("x"), team, QStringLiteral("D"), options));
    const Document repeated =
        test::waitForTask(service.createDocument(QStringLiteral("x"), team, QStringLiteral("D"), options));
    EXPECT_EQ(made.id, *options.id);
    EXPECT_EQ(repeated, made);
    EXPECT_EQ(made.kind, QStringLiteral("decision"));
    EXPECT_EQ(test::waitForTask(service.getDocuments(50, team)).size(), 3);
}

TEST_F(DocumentServiceTest, AccessNeverFails)
{
    const Document created = test::waitForTask(service.createDocument(QStringLiteral("x"), team, QStringLiteral("A")));
    using Outcome = DocumentAccess::Outcome;
    EXPECT_EQ(test::waitForTask(service.getAccess(created.id)), (DocumentAccess{Outcome::ok, true, true, true}));
    signInAs(otto);
    EXPECT_EQ(test::waitForTask(service.getAccess(created.id)), (DocumentAccess{Outcome::ok, false, false, false}));
    EXPECT_EQ(test::waitForTask(service.getAccess(QUuid::createUuid().toString(QUuid::WithoutBraces))).outcome,
              Outcome::missing);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/") + created.id + QStringLiteral("/access"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_EQ(test::waitForTask(service.getAccess(created.id)).outcome, Outcome::unknown);
    EXPECT_EQ(test::waitForTask(service.getAccess(QStringLiteral(".."))).outcome, Outcome::unknown);

    token.clear();
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service.getAccess(created.id)).outcome, Outcome::unauthenticated);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(DocumentServiceTest, TrashRestoreAndOpenings)
{
    const Document created = test::waitForTask(service.createDocument(QStringLiteral("x"), team, QStringLiteral("A")));
    test::waitForTask(service.updateLastAccessed(created.id));
    const QList<Document> recent = test::waitForTask(service.getRecentDocuments(team));
    ASSERT_EQ(recent.size(), 1);
    EXPECT_TRUE(recent[0].lastAccessed);

    test::waitForTask(service.trashDocument(created.id));
    EXPECT_TRUE(test::waitForTask(service.getDocuments(10, team)).isEmpty());
    // Already gone counts as done.
    test::waitForTask(service.trashDocument(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const RestoredDocument restored = test::waitForTask(service.restoreDocument(created.id));
    EXPECT_TRUE(restored.wasTrashed);
    EXPECT_EQ(restored.document.id, created.id);
    EXPECT_EQ(test::waitForTask(service.getDocuments(10, team)).size(), 1);
    EXPECT_FALSE(test::waitForTask(service.restoreDocument(created.id)).wasTrashed);

    // Failures of an opening are dropped.
    token.clear();
    test::waitForTask(service.updateLastAccessed(created.id));
}

TEST_F(DocumentServiceTest, CopiesRoomsAndTranscripts)
{
    const Document page =
        test::waitForTask(service.createDocument(QStringLiteral("{\"a\":1}\n{\"b\":2}\n"), team, QStringLiteral("Session")));
    const Document copy = test::waitForTask(service.duplicateDocument(page.id));
    EXPECT_NE(copy.id, page.id);
    EXPECT_EQ(copy.sourceDocumentId, page.id);

    const QString other = backend->createTeam(QStringLiteral("Mine"), QStringLiteral("personal"), mia.userId);
    const SavedDocumentCopy saved = test::waitForTask(service.saveSharedDocumentCopy(page.id, other));
    EXPECT_FALSE(saved.alreadySaved);
    EXPECT_EQ(saved.doc.teamId, other);
    const SavedDocumentCopy again = test::waitForTask(service.saveSharedDocumentCopy(page.id, other));
    EXPECT_TRUE(again.alreadySaved);
    EXPECT_EQ(again.doc.id, saved.doc.id);

    EXPECT_FALSE(test::waitForTask(service.followDocument(page.id)));
    const QString room = test::waitForTask(service.openDiscussionRoom(page.id));
    signInAs(ben);
    EXPECT_EQ(test::waitForTask(service.followDocument(page.id)), room);
    EXPECT_TRUE(backend->store().isParticipant(room, ben.userId));
    test::waitForTask(service.unfollowDocument(page.id));

    const RawTranscript transcript = test::waitForTask(service.downloadRawTranscript(page.id));
    EXPECT_EQ(transcript.bytes, QByteArray("{\"a\":1}\n{\"b\":2}\n"));
    EXPECT_EQ(transcript.fileName, QStringLiteral("Session.jsonl"));
    EXPECT_FALSE(transcript.truncated);
    devbackend::ScriptedAnswer bare{.status = 200, .headers = {{"X-Tolvik-Truncated", "TRUE"}}, .body = "line\nline\n"};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/") + page.id + QStringLiteral("/raw-transcript"), bare);
    const RawTranscript unnamed = test::waitForTask(service.downloadRawTranscript(page.id));
    EXPECT_EQ(unnamed.fileName, QStringLiteral("claude-session-") + page.id + QStringLiteral(".jsonl"));
    EXPECT_FALSE(unnamed.truncated);
    devbackend::ScriptedAnswer cut{.status = 200, .headers = {{"x-brisko-truncated", "true"}}, .body = "line\nline\n"};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/documents/") + page.id + QStringLiteral("/raw-transcript"), cut);
    EXPECT_TRUE(test::waitForTask(service.downloadRawTranscript(page.id)).truncated);
}

TEST_F(DocumentServiceTest, SharesWithEveryoneButTheSignedInUser)
{
    // The grants go through the account's signed client, here over Mia's sign-in.
    QObject owner;
    test::hideProcessTokens();
    HostedAuthClient* auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), &owner);
    test::waitForTask(auth->signInWithPassword(mia.email, mia.password));
    const auto known = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    DocumentService sharing{[this, known] { return known(token); }, [this, known] { return known(userId); },
                            Clock::instance(),
                            std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::of(*auth))};
    const Document created = test::waitForTask(sharing.createDocument(QStringLiteral("x"), team, QStringLiteral("A")));
    backend->clearRequestLog();
    test::waitForTask(sharing.shareDocumentWithUsers(created.id, {mia.userId}));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/shares")).isEmpty());

    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    backend->addTeamMember(team, otto.userId, QStringLiteral("member"));
    backend->addTeamMember(team, ada.userId, QStringLiteral("member"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/shares"),
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "cannot share"}}));
    try {
        test::waitForTask(sharing.shareDocumentWithUsers(created.id, {mia.userId, ben.userId, otto.userId, ada.userId}));
        ADD_FAILURE() << "a failed share was not told";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not give 1 of 3 people access to the document");
    }
    QStringList asked;
    for (const auto& request : backend->requestLog()) {
        if (request.method == "POST" && request.path.startsWith(QLatin1String("/api/v1/shares")))
            asked.append(request.path);
    }
    EXPECT_EQ(asked.size(), 3) << asked.join(QLatin1Char(' ')).toStdString();
}

TEST_F(DocumentServiceTest, SearchKeepsTheFoundDocumentsInSearchOrder)
{
    const QStringList ids = storeDocuments(2);
    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(service.searchDocuments(QStringLiteral("   "), team)).isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());

    const Json items = Json::array({Json{{"type", "document"}, {"entity_id", ids[1].toStdString()}, {"title", "B"}},
                                    Json{{"type", "task"}, {"entity_id", "t1"}, {"title", "T"}},
                                    Json{{"type", "document"}, {"entity_id", ids[0].toStdString()}, {"title", "A"}},
                                    Json{{"type", "document"}, {"entity_id", "unknown"}, {"title", "U"}},
                                    Json{{"type", "document"}, {"entity_id", ids[1].toStdString()}, {"title", "B"}}});
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"),
                           devbackend::ScriptedAnswer::json(200, Json{{"items", items}}));
    const QList<Document> found = test::waitForTask(service.searchDocuments(QStringLiteral(" page "), team));
    QStringList foundIds;
    for (const Document& document : found)
        foundIds.append(document.id);
    EXPECT_EQ(foundIds, (QStringList{ids[1], ids[0], ids[1]}));
    EXPECT_EQ(byIdsChunks(), (QList<qsizetype>{3}));
    service.dispose();
}

TEST(DocumentServiceAddresses, ValidatesAndNamesOutsideAddresses)
{
    EXPECT_TRUE(isDocumentLinkUrl(QStringLiteral("HTTPS://example.com/x")));
    EXPECT_TRUE(isDocumentLinkUrl(QStringLiteral("http:/no-host")));
    EXPECT_FALSE(isDocumentLinkUrl(QStringLiteral("mailto:mia@example.com")));
    EXPECT_FALSE(isDocumentLinkUrl(QStringLiteral("example.com/x")));
    EXPECT_EQ(documentLinkMetadata(QStringLiteral("https://www.figma.com/file/1"))["title"], "Figma Design");
    EXPECT_EQ(documentLinkMetadata(QStringLiteral("https://docs.google.com/d/1"))["title"], "Google Doc");
    const Json plain = documentLinkMetadata(QStringLiteral("https://wiki.example/p"));
    EXPECT_EQ(plain["title"], "wiki.example");
    EXPECT_EQ(plain["description"], "External document from wiki.example");
    const Json hostless = documentLinkMetadata(QStringLiteral("file:relative"));
    EXPECT_EQ(hostless["title"], "");
    EXPECT_EQ(hostless["description"], "External document from ");
    EXPECT_TRUE(shouldShowSaveToLibrary(QStringLiteral("u1"), QStringLiteral("u2")));
    EXPECT_FALSE(shouldShowSaveToLibrary(QStringLiteral("u1"), QStringLiteral("u1")));
    EXPECT_FALSE(shouldShowSaveToLibrary(std::nullopt, QStringLiteral("u2")));
}

} // namespace
} // namespace tolvik
