#include "screens/document_viewers/primary_document_pane.h"

#include "documents/document_records.h"
#include "providers/documents/open_documents.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_viewers/document_pane_view.h"
#include "screens/document_viewers/document_viewers_fixture.h"
#include "screens/web_editor/web_editor_view.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

class PrimaryDocumentPaneTest : public test::DocumentViewersFixture
{
protected:
    void TearDown() override
    {
        pane.reset();
        DocumentViewersFixture::TearDown();
    }

    // The bodies of the task creations the stand-in received, in order.
    std::vector<Json> taskCreations()
    {
        std::vector<Json> out;
        for (const auto& request : process.backend()->requestLog())
            if (request.method == "POST" && request.path == QLatin1String("/api/v1/tasks/"))
                out.push_back(Json::parse(request.body.toStdString(), nullptr, false));
        return out;
    }

    std::unique_ptr<PrimaryDocumentPane> pane;
};

TEST_F(PrimaryDocumentPaneTest, ConfirmedTasksAndSubtasksAreCreatedInOrderAndTheSameListIsOfferedOnce)
{
    DocumentCreationNotifier& creation = scope->read(documentCreationStateProvider);
    const Json found = Json::parse(R"([
        {"title": "Draft the plan", "description": "Outline", "priority": "high",
         "subtasks": [{"title": "Collect notes"}, {"title": "Write it", "description": "Two pages"}]},
        {"title": "Review", "priority": "urgent"}
    ])");
    creation.setTaskExtractor([found](QString, QString) -> QCoro::Task<std::vector<Json>> {
        co_return std::vector<Json>(found.begin(), found.end());
    });
    pane = std::make_unique<PrimaryDocumentPane>(*scope, [] {}, host.get());
    int asked = 0;
    QString askedTitle;
    pane->setConfirmDetectedTasks([&](QWidget*, QList<DetectedTask> tasks, QString title) -> QCoro::Task<bool> {
        ++asked;
        askedTitle = title;
        EXPECT_EQ(tasks.size(), 2);
        co_return true;
    });
    Document created;
    created.id = QStringLiteral("created-1");
    created.title = QStringLiteral("Launch plan");
    process.backend()->clearRequestLog();
    test::waitForTask(creation.checkTasksForDocument(created, QStringLiteral("text")));
    ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }, 8000)) << asked << " asked, " << taskCreations().size() << " made";
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Created 2 task(s) with 2 subtask(s)"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedTitle, QStringLiteral("Launch plan"));
    EXPECT_FALSE(creation.state().detectedTasks.has_value()) << "the offer clears the creation state";

    const std::vector<Json> made = taskCreations();
    if (made.size() != 4u)
        for (const auto& request : process.backend()->requestLog())
            ADD_FAILURE() << request.method.toStdString() << " " << request.path.toStdString();
    ASSERT_EQ(made.size(), 4u);
    const char* order[] = {"Draft the plan", "Collect notes", "Write it", "Review"};
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i].value("title", std::string()), order[i]) << made[i].dump();
    EXPECT_EQ(made[0].value("priority", std::string()), "high");
    EXPECT_EQ(made[1].value("priority", std::string()), "high") << "subtasks take their parent's priority";
    EXPECT_EQ(made[3].value("priority", std::string()), "medium") << "anything but high or low is medium";
    EXPECT_EQ(made[0].value("status", std::string()), "backlog");
    const std::string first = made[0].value("id", std::string());
    ASSERT_FALSE(first.empty());
    for (size_t sub : {1u, 2u})
        EXPECT_EQ(made[sub].value("parent_ids", Json::array()), Json::array({first})) << "each subtask's only parent is its task";
    EXPECT_TRUE(made[0].value("parent_ids", Json::array()).empty());
    EXPECT_TRUE(made[3].value("parent_ids", Json::array()).empty());

    // The same list for another document is not offered again.
    Document again = created;
    again.id = QStringLiteral("created-2");
    test::waitForTask(creation.checkTasksForDocument(again, QStringLiteral("text")));
    test::drainEvents(20);
    EXPECT_EQ(asked, 1);
}

TEST_F(PrimaryDocumentPaneTest, TheEmptyStateShowsOnlyOnWideWindows)
{
    host->resize(1000, 700);
    pane = std::make_unique<PrimaryDocumentPane>(*scope, [] {}, host.get());
    EXPECT_NE(pane->emptyState(), nullptr);
    EXPECT_EQ(pane->paneView(), nullptr);
    pane.reset();
    host->resize(600, 700);
    pane = std::make_unique<PrimaryDocumentPane>(*scope, [] {}, host.get());
    EXPECT_EQ(pane->emptyState(), nullptr);
}

// The page's editor probes what it stands on by rendering its ancestors, which hands every
// pending resize in the window out at once: the pane, resized while hidden on a narrow window,
// gets its resize while the page inside it is still being made.
TEST_F(PrimaryDocumentPaneTest, AResizeWhileThePageIsMadeNeitherRebuildsThePaneNorMakesASecondPage)
{
    test::FakeEngine editors;
    WebEditorHosting editorHosting{process.clock(), &editors};
    editorHosting.setUntrustedEngine(&engine);
    process.context().webEditors = &editorHosting;
    const QString id = QStringLiteral("0d5e3a51-7c1b-4f7e-9a40-6b2f1c9e8d01");
    devbackend::documentRoutesWrite(process.backend()->store(),
                                    Json{{"id", id.toStdString()},
                                         {"title", "Launch plan"},
                                         {"content", "# Launch plan"},
                                         {"team_id", team.toStdString()},
                                         {"user_id", ada.account().userId.toStdString()},
                                         {"created_by", ada.account().userId.toStdString()}});
    devbackend::documentRoutesIndex(process.backend()->store(), team, id);
    Document page;
    page.id = id;
    page.title = QStringLiteral("Launch plan");
    page.content = QStringLiteral("# Launch plan");
    page.teamId = team;
    page.userId = ada.account().userId;
    page.createdBy = ada.account().userId;

    host->resize(400, 800);
    host->show();
    pane = std::make_unique<PrimaryDocumentPane>(*scope, [] {}, host.get());
    pane->hide(); // the narrow window shows the library in its place
    pane->setGeometry(0, 0, 390, 790);
    scope->read(openDocumentsProvider).open(page);
    const auto shownPage = [&]() -> DocumentEditorPane* {
        return pane->paneView() ? qobject_cast<DocumentEditorPane*>(pane->paneView()->content()->pageView()) : nullptr;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return shownPage() && shownPage()->webEditor(); }, 8000));
    EXPECT_EQ(pane->findChildren<DocumentPaneView*>().size(), 1);
    EXPECT_EQ(pane->findChildren<DocumentEditorPane*>().size(), 1);
    EXPECT_EQ(pane->findChildren<WebEditorView*>().size(), 1);
    EXPECT_EQ(editors.hosts, 1) << "one editor page for one open document";

    // Resizes within the narrow class leave the page as it is; crossing to wide keeps it too.
    QPointer<DocumentPaneView> view = pane->paneView();
    pane->show();
    for (const int width : {380, 420, 1000}) {
        host->resize(width, 800);
        ASSERT_TRUE(test::pumpUntil([&] { return host->width() == width; }, 2000));
        pane->setGeometry(0, 0, width, 800);
        test::drainEvents(5);
    }
    EXPECT_EQ(pane->paneView(), view.data());
    EXPECT_EQ(editors.hosts, 1);
    pane.reset();
    test::drainEvents();
    process.context().webEditors = &hosting;
}

// A resize that crosses the wide boundary shows or drops the empty state on the next turn, once.
TEST_F(PrimaryDocumentPaneTest, TheEmptyStateFollowsTheWindowAcrossTheWideBoundary)
{
    host->resize(600, 700);
    host->show();
    pane = std::make_unique<PrimaryDocumentPane>(*scope, [] {}, host.get());
    pane->show();
    // The window takes its size first, then lays the pane out, as a window's layout does.
    const auto resizeTo = [&](int width) {
        host->resize(width, 700);
        ASSERT_TRUE(test::pumpUntil([&] { return host->width() == width; }, 2000));
        pane->setGeometry(0, 0, width, 700);
    };
    resizeTo(600);
    test::drainEvents(5);
    EXPECT_EQ(pane->emptyState(), nullptr);
    resizeTo(1000);
    EXPECT_EQ(pane->emptyState(), nullptr) << "not built from inside the resize";
    EXPECT_TRUE(test::pumpUntil([&] { return pane->emptyState() != nullptr; }, 2000));
    QPointer<QWidget> empty = pane->emptyState();
    resizeTo(1100);
    test::drainEvents(5);
    EXPECT_EQ(pane->emptyState(), empty.data()) << "a resize within the wide class keeps the empty state";
    resizeTo(500);
    EXPECT_TRUE(test::pumpUntil([&] { return pane->emptyState() == nullptr; }, 2000));
}

TEST(PrimaryDocumentPaneText, CreatedTasksText)
{
    EXPECT_EQ(PrimaryDocumentPane::createdTasksText(1, 0), QStringLiteral("Created 1 task(s)"));
    EXPECT_EQ(PrimaryDocumentPane::createdTasksText(2, 3), QStringLiteral("Created 2 task(s) with 3 subtask(s)"));
}

} // namespace
} // namespace tolvik
