#include "core/connectors/import_progress.h"
#include "services/auth/process_sign_in.h"
#include "services/documents/library_imports_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/pump_until.h"
#include "support/fixtures/teams_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "screens/settings/source_imports.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <stdexcept>

namespace tolvik {

namespace {

Json sourceImportsTestRow(const char* id, const char* type, const char* ref, const char* status = "completed")
{
    return Json{{"id", id}, {"source_type", type}, {"source_ref", ref}, {"status", status},
                {"files_processed", 2}, {"file_count", 10}, {"import_phase", "fetching"}};
}

QString sourceImportsStatusOf(const ImportProgressRow& row)
{
    auto* status = row.findChild<QLabel*>(QStringLiteral("import-progress-status"));
    return status ? status->text() : QString();
}

} // namespace

TEST(SourceImportRows, KeysMatchTrimmedAndInAnyCaseAndTypesFilter)
{
    const QList<Json> rows{sourceImportsTestRow("1", "gdrive", "Foo@x.com"), sourceImportsTestRow("2", "notion", "Notion"),
                           sourceImportsTestRow("3", "gdrive", "bar@x.com")};
    const std::optional<ExternalImport> foo = sourceImportFor(rows, QStringLiteral("  foo@X.com "));
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->id, QStringLiteral("1"));
    EXPECT_EQ(sourceImportFor(rows, QStringLiteral("nobody@x.com")), std::nullopt);
    EXPECT_EQ(sourceImportFor(rows, std::nullopt)->id, QStringLiteral("1"));
    EXPECT_EQ(sourceImportFor({}, std::nullopt), std::nullopt);

    const QList<Json> drive = importsOfSource(rows, QStringLiteral("gdrive"));
    ASSERT_EQ(drive.size(), 2);
    EXPECT_EQ(drive[0]["id"], "1");
    EXPECT_EQ(drive[1]["id"], "3");
}

TEST(SourceImportRows, TheListKeepsObjectsAndLeavesOutLinear)
{
    const Json answer{{"imports", {sourceImportsTestRow("1", "gdrive", "a"), 5, "text", sourceImportsTestRow("2", "linear", "b"),
                                   sourceImportsTestRow("3", "notion", "c")}}};
    const QList<Json> rows = LibraryImportsService::rowsOf(answer);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["id"], "1");
    EXPECT_EQ(rows[1]["id"], "3");
    EXPECT_TRUE(LibraryImportsService::rowsOf(Json{{"imports", "none"}}).isEmpty());
}

TEST(SourceImportRows, AProgressEventChangesOnlyWhatItCarries)
{
    const QList<Json> rows{sourceImportsTestRow("1", "gdrive", "a", "in_progress"),
                           sourceImportsTestRow("2", "gdrive", "b", "in_progress")};
    const std::optional<QList<Json>> next =
        applyImportProgress(rows, Json{{"import_id", "2"}, {"files_processed", 5}, {"source_ref", "ignored"}});
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)[0], rows[0]);
    Json expected = rows[1];
    expected["files_processed"] = 5;
    EXPECT_EQ((*next)[1], expected);
    EXPECT_EQ(ImportProgressRow::statusText(ExternalImport::fromJson((*next)[1])), QStringLiteral("5 / 10 files"));

    EXPECT_EQ(applyImportProgress(rows, Json{{"import_id", "9"}, {"status", "failed"}}), std::nullopt);
    EXPECT_EQ(applyImportProgress(rows, Json{{"import_id", 2}, {"status", "failed"}}), std::nullopt);
    EXPECT_EQ(applyImportProgress(rows, Json{{"status", "failed"}}), std::nullopt);
}

TEST(ImportProgressRowTest, StatusTextIconLineAndBarFollowTheImport)
{
    const struct
    {
        const char* status;
        qint64 done;
        qint64 count;
        const char* error;
        QString text;
        bool bar;
        std::optional<double> fill;
        bool errorLine;
    } cases[] = {
        {"in_progress", 3, 10, nullptr, QStringLiteral("3 / 10 files"), true, 0.3, false},
        {"in_progress", 0, 0, nullptr, QStringLiteral("in_progress"), true, std::nullopt, false},
        {"pending", 0, 0, nullptr, QStringLiteral("pending"), true, std::nullopt, false},
        {"in_progress", 12, 10, nullptr, QStringLiteral("12 / 10 files"), true, 1.0, false},
        {"completed", 10, 10, nullptr, QStringLiteral("Done"), false, std::nullopt, false},
        {"failed", 1, 10, "", QStringLiteral("Failed"), false, std::nullopt, false},
        {"failed", 1, 10, "Token expired", QStringLiteral("Failed"), false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        ExternalImport item;
        item.id = QStringLiteral("i");
        item.sourceRef = QStringLiteral("ana@example.com");
        item.status = QString::fromLatin1(c.status);
        item.filesProcessed = c.done;
        item.fileCount = c.count;
        if (c.error)
            item.errorMessage = QString::fromLatin1(c.error);
        ImportProgressRow row(item);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(sourceImportsStatusOf(row), c.text);
        ASSERT_EQ(row.bar() != nullptr, c.bar);
        if (row.bar()) {
            ASSERT_EQ(row.bar()->value().has_value(), c.fill.has_value());
            if (c.fill) {
                EXPECT_DOUBLE_EQ(*row.bar()->value(), *c.fill);
            }
        }
        EXPECT_EQ(row.errorLine() != nullptr, c.errorLine);
    }
}

class SourceImportsTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        test::TeamsBackendTest::SetUp();
        signedIn = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    }
    void TearDown() override
    {
        imports.reset();
        test::TeamsBackendTest::TearDown();
    }

    void seed(const QList<Json>& rows)
    {
        Json list = Json::array();
        for (const Json& row : rows)
            list.push_back(row);
        backend->overrideRoute("GET", QStringLiteral("/api/v1/imports/"),
                               devbackend::ScriptedAnswer::json(200, Json{{"imports", list}}));
    }
    int listCalls() { return backend->requestsTo(QStringLiteral("/api/v1/imports/"), "GET").size(); }

    // Shows the control; it loads at once.
    void open(const QString& type, SourceImports::SyncAction sync = {})
    {
        SourceImports::Options options;
        options.calls = LibraryImportCalls::over(service, options.tokens);
        options.progress = importProgressFeedOf(router);
        options.onConnect = [this](std::function<void()> callback) {
            onOpen = std::move(callback);
            return std::function<void()>([this] { onOpen = nullptr; });
        };
        imports = std::make_unique<SourceImports>(type, std::move(sync),
                                                  [this](SourceImports&) -> QWidget* {
                                                      ++draws;
                                                      return nullptr;
                                                  },
                                                  options);
        imports->show();
        ASSERT_TRUE(test::pumpUntil([&] { return imports->loads() >= 1; }));
    }
    void publish(const Json& data)
    {
        router.route(QStringLiteral("import.progress"), QStringLiteral("imports"), data, signedIn.userId);
        test::drainEvents();
    }

    LibraryImportsService service{BackendJsonClient(process_sign_in::tokenSource())};
    ChatInboxRouter router;
    std::function<void()> onOpen;
    std::unique_ptr<SourceImports> imports;
    int draws = 0;
};

TEST_F(SourceImportsTest, LoadsItsTypeAtOnceAndAgainOnEveryGatewayOpening)
{
    seed({sourceImportsTestRow("1", "gdrive", "Foo@x.com"), sourceImportsTestRow("2", "notion", "Notion"),
          sourceImportsTestRow("3", "linear", "Linear")});
    open(QStringLiteral("gdrive"));
    ASSERT_EQ(imports->rows().size(), 1);
    EXPECT_EQ(imports->importFor(QStringLiteral("  foo@X.com "))->id, QStringLiteral("1"));
    EXPECT_EQ(listCalls(), 1);

    seed({sourceImportsTestRow("1", "gdrive", "Foo@x.com"), sourceImportsTestRow("4", "gdrive", "Bar@x.com")});
    ASSERT_TRUE(onOpen);
    onOpen();
    ASSERT_TRUE(test::pumpUntil([&] { return imports->loads() >= 2; }));
    EXPECT_EQ(imports->rows().size(), 2);
    EXPECT_EQ(listCalls(), 2);
}

TEST_F(SourceImportsTest, EventsUpdateTheirRowReloadForUnknownImportsAndIgnoreOtherTypes)
{
    seed({sourceImportsTestRow("1", "gdrive", "a@x.com", "pending")});
    open(QStringLiteral("gdrive"));
    const int drawn = draws;

    publish(Json{{"import_id", "1"}, {"source_type", "gdrive"}, {"status", "in_progress"}, {"files_processed", 3},
                 {"file_count", 10}});
    std::optional<ExternalImport> row = imports->importFor(std::nullopt);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, QStringLiteral("in_progress"));
    EXPECT_EQ(ImportProgressRow::statusText(*row), QStringLiteral("3 / 10 files"));
    EXPECT_DOUBLE_EQ(row->progress().value_or(-1), 0.3);
    EXPECT_GT(draws, drawn);

    publish(Json{{"import_id", "1"}, {"source_type", "gdrive"}, {"files_processed", 5}});
    EXPECT_EQ(ImportProgressRow::statusText(*imports->importFor(std::nullopt)), QStringLiteral("5 / 10 files"));

    // Another source's event: nothing changes, nothing is fetched.
    const QList<Json> before = imports->rows();
    publish(Json{{"import_id", "1"}, {"source_type", "notion"}, {"status", "failed"}});
    publish(Json{{"import_id", "7"}, {"source_type", "notion"}, {"status", "failed"}});
    EXPECT_EQ(imports->rows(), before);
    EXPECT_EQ(listCalls(), 1);

    // An import this list does not know: the whole list is read again.
    seed({sourceImportsTestRow("1", "gdrive", "a@x.com"), sourceImportsTestRow("8", "gdrive", "b@x.com", "pending")});
    publish(Json{{"import_id", "8"}, {"source_type", "gdrive"}, {"status", "pending"}});
    ASSERT_TRUE(test::pumpUntil([&] { return imports->rows().size() == 2; }));
    EXPECT_EQ(listCalls(), 2);
}

TEST_F(SourceImportsTest, AFailedDeleteKeepsTheRowAndAnAcceptedOneDropsIt)
{
    seed({sourceImportsTestRow("1", "gdrive", "a@x.com"), sourceImportsTestRow("2", "gdrive", "b@x.com")});
    open(QStringLiteral("gdrive"));
    ASSERT_EQ(imports->rows().size(), 2);
    const ExternalImport first = *imports->importFor(QStringLiteral("a@x.com"));
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/imports/1"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Storage unavailable"}}));
    try {
        test::waitForTask(imports->remove(first));
        ADD_FAILURE() << "the failure should reach the caller";
    } catch (const LibraryImportException& error) {
        EXPECT_FALSE(error.detail().isEmpty());
    }
    EXPECT_EQ(imports->rows().size(), 2);

    // An accepted delete drops every row of that id.
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/imports/1"),
                           devbackend::ScriptedAnswer::json(200, Json{{"effect", "Removed"}}));
    test::waitForTask(imports->remove(first));
    ASSERT_EQ(imports->rows().size(), 1);
    EXPECT_EQ(imports->rows().first()["id"], "2");
}

TEST_F(SourceImportsTest, ASyncHoldsItsKeyUntilTheReloadAndAFailureReachesTheCaller)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/imports/"),
                           devbackend::ScriptedAnswer::json(200, Json{{"imports", Json::array()}}));
    auto gate = std::make_shared<Completer<bool>>();
    bool syncingDuring = false;
    SourceImports* control = nullptr;
    open(QStringLiteral("notion"), [gate, &syncingDuring, &control](std::optional<QString> key) -> QCoro::Task<QString> {
        std::shared_ptr<Completer<bool>> held = gate;
        syncingDuring = control && control->isSyncing(key);
        const bool ok = co_await held->task();
        if (!ok)
            throw LibraryImportException(QStringLiteral("Notion is not connected"));
        co_return QStringLiteral("Syncing Notion");
    });
    control = imports.get();

    QCoro::Task<QString> running = imports->sync(std::nullopt);
    EXPECT_TRUE(syncingDuring);
    EXPECT_TRUE(imports->isSyncing(std::nullopt));
    gate->complete(false);
    try {
        test::waitForTask(std::move(running));
        ADD_FAILURE() << "the failure should reach the caller";
    } catch (const LibraryImportException& error) {
        EXPECT_EQ(error.detail(), QStringLiteral("Notion is not connected"));
    }
    EXPECT_FALSE(imports->isSyncing(std::nullopt));
}

TEST_F(SourceImportsTest, TheStandInRunsANotionImportAndPublishesItsProgress)
{
    open(QStringLiteral("notion"), [this](std::optional<QString>) { return service.syncNotion(); });
    EXPECT_TRUE(imports->rows().isEmpty());
    const QString effect = test::waitForTask(imports->sync(std::nullopt));
    EXPECT_EQ(effect, QStringLiteral("Syncing Notion"));
    EXPECT_FALSE(imports->isSyncing(std::nullopt));
    ASSERT_EQ(imports->rows().size(), 1);
    const std::optional<ExternalImport> notion = imports->importFor(std::nullopt);
    ASSERT_TRUE(notion);
    EXPECT_EQ(notion->sourceType, QStringLiteral("notion"));
    EXPECT_TRUE(notion->isRunning());

    const QList<Json> mine = test::waitForTask(service.list());
    EXPECT_EQ(mine.size(), 1);
    EXPECT_EQ(test::waitForTask(service.remove(notion->id)), QStringLiteral("Removed"));
    EXPECT_TRUE(test::waitForTask(service.list()).isEmpty());
}

} // namespace tolvik
