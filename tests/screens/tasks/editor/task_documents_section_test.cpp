#include "screens/tasks/editor/sections/task_documents_section.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

Document taskDocumentsDoc(const QString& id, const QString& title)
{
    Document document;
    document.id = id;
    document.title = title;
    return document;
}

// The section over scripted calls: what the server holds, what it was asked, what the owner got.
class TaskDocumentsSectionTest : public ::testing::Test
{
protected:
    Task task(QStringList ids)
    {
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Ship");
        data.teamId = QStringLiteral("team-1");
        data.attachedDocumentIds = std::move(ids);
        return Task(std::move(data));
    }

    TaskDocumentsSection* make(QStringList ids, bool editable, bool withOpen = false)
    {
        TaskDocumentsSection::Inputs inputs;
        inputs.task = task(std::move(ids));
        inputs.editable = editable;
        inputs.onChange = [this](const QStringList& next) { changes << next; };
        if (withOpen)
            inputs.onOpen = [this](const Document& document) { opened << document.id; };
        inputs.navigate = [this](const QString& location) { went << location; };
        inputs.calls.byIds = [this](QStringList asked) -> QCoro::Task<QList<Document>> {
            askedIds << asked;
            if (holdLoad)
                co_await held.task();
            if (failLoad)
                throw std::runtime_error("offline");
            QList<Document> found;
            for (const QString& id : asked)
                if (server.contains(id))
                    found << server.value(id);
            co_return found;
        };
        inputs.calls.search = [this](QString query, std::optional<QString> team) -> QCoro::Task<QList<Document>> {
            searches << query + QLatin1Char('@') + team.value_or(QString());
            co_return QList<Document>{taskDocumentsDoc(QStringLiteral("s1"), QStringLiteral("Found"))};
        };
        inputs.calls.recent = [this](int limit, std::optional<QString> team) -> QCoro::Task<QList<Document>> {
            searches << QStringLiteral("recent %1@").arg(limit) + team.value_or(QString());
            co_return QList<Document>{};
        };
        inputs.calls.create = [this](std::optional<QString>) -> QCoro::Task<std::optional<Document>> {
            co_return created;
        };
        section = std::make_unique<TaskDocumentsSection>(std::move(inputs));
        return section.get();
    }
    bool loaded() { return test::pumpUntil([this] { return !section->isLoading(); }); }

    QHash<QString, Document> server{{QStringLiteral("d1"), taskDocumentsDoc(QStringLiteral("d1"), QStringLiteral("Plan"))},
                                    {QStringLiteral("d2"), taskDocumentsDoc(QStringLiteral("d2"), QStringLiteral("Notes"))}};
    std::unique_ptr<TaskDocumentsSection> section;
    QList<QStringList> changes;
    QList<QStringList> askedIds;
    QStringList opened;
    QStringList went;
    QStringList searches;
    std::optional<Document> created;
    Completer<void> held;
    bool holdLoad = false;
    bool failLoad = false;
};

TEST_F(TaskDocumentsSectionTest, RowsFollowTheIdsWithTitlesOrUnavailable)
{
    holdLoad = true;
    make({QStringLiteral("d1"), QStringLiteral("gone"), QStringLiteral("d1")}, true);
    EXPECT_EQ(section->rowTitles(), (QStringList{QStringLiteral("Loading…"), QStringLiteral("Loading…"),
                                                 QStringLiteral("Loading…")}));
    held.complete();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(section->rowTitles(), (QStringList{QStringLiteral("Plan"), QStringLiteral("Unavailable document"),
                                                 QStringLiteral("Plan")}));
    // A duplicate goes with its twin.
    section->detach(QStringLiteral("d1"));
    EXPECT_EQ(changes, (QList<QStringList>{{QStringLiteral("gone")}}));
}

TEST_F(TaskDocumentsSectionTest, AttachingAnAttachedDocumentTellsNobody)
{
    make({QStringLiteral("d1")}, true);
    section->attach(QStringLiteral("d1"));
    EXPECT_TRUE(changes.isEmpty());
    section->attach(QStringLiteral("d2"));
    EXPECT_EQ(changes, (QList<QStringList>{{QStringLiteral("d1"), QStringLiteral("d2")}}));
}

TEST_F(TaskDocumentsSectionTest, OpeningAFailedRowGoesToTheDocumentRouteEvenWithAnOpener)
{
    make({QStringLiteral("d1"), QStringLiteral("gone")}, false, true);
    ASSERT_TRUE(loaded());
    section->open(0);
    section->open(1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("d1")});
    EXPECT_EQ(went, QStringList{QStringLiteral("/documents?id=gone")});
}

TEST_F(TaskDocumentsSectionTest, AFailedLoadOffersRetryAndKeepsEarlierTitles)
{
    make({QStringLiteral("d1")}, true);
    ASSERT_TRUE(loaded());
    failLoad = true;
    section->setTask(task({QStringLiteral("d1"), QStringLiteral("d2")}));
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(section->hasFailed());
    ASSERT_NE(section->errorLine(), nullptr);
    EXPECT_EQ(section->errorLine()->message(), QStringLiteral("Couldn't load linked documents"));
    EXPECT_EQ(section->rowTitles(), (QStringList{QStringLiteral("Plan"), QStringLiteral("Unavailable document")}));

    failLoad = false;
    holdLoad = true;
    Q_EMIT section->errorLine()->retryRequested();
    EXPECT_TRUE(section->isLoading());
    held.complete();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(section->hasFailed());
    EXPECT_EQ(section->rowTitles(), (QStringList{QStringLiteral("Plan"), QStringLiteral("Notes")}));
}

TEST_F(TaskDocumentsSectionTest, OnlyAChangedCountReloads)
{
    make({QStringLiteral("d1")}, true);
    ASSERT_TRUE(loaded());
    section->setTask(task({QStringLiteral("d2")}));
    EXPECT_EQ(askedIds.size(), 1);
    EXPECT_EQ(section->rowTitles(), QStringList{QStringLiteral("Unavailable document")});
    section->setTask(task({QStringLiteral("d2"), QStringLiteral("d1")}));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(askedIds.size(), 2);
    EXPECT_EQ(section->rowTitles(), (QStringList{QStringLiteral("Notes"), QStringLiteral("Plan")}));
}

TEST_F(TaskDocumentsSectionTest, ReadOnlyWithoutDocumentsSaysSoAndOffersNoPill)
{
    make({}, false);
    EXPECT_EQ(section->emptyCaption(), QStringLiteral("No documents"));
    EXPECT_EQ(section->addPill(), nullptr);
    EXPECT_TRUE(askedIds.isEmpty());
    make({}, true);
    EXPECT_EQ(section->emptyCaption(), QString());
    ASSERT_NE(section->addPill(), nullptr);
}

TEST_F(TaskDocumentsSectionTest, PickerPagesSearchTheTeamOrListItsRecentDocuments)
{
    make({}, true);
    const TaskLinkPage found = test::waitForTask(section->searchDocuments(QStringLiteral(" plan "), std::nullopt));
    ASSERT_EQ(found.options.size(), 1);
    EXPECT_EQ(found.options.first().title, QStringLiteral("Found"));
    EXPECT_EQ(found.nextCursor, std::nullopt);
    (void)test::waitForTask(section->searchDocuments(QStringLiteral("   "), std::nullopt));
    EXPECT_EQ(searches, (QStringList{QStringLiteral("plan@team-1"), QStringLiteral("recent 20@team-1")}));
}

TEST_F(TaskDocumentsSectionTest, ANewDocumentIsAttachedAtTheEndAndAFailureAttachesNothing)
{
    make({QStringLiteral("d1")}, true);
    test::waitForTask(section->createDocument());
    EXPECT_TRUE(changes.isEmpty());
    created = taskDocumentsDoc(QStringLiteral("new"), QString());
    test::waitForTask(section->createDocument());
    EXPECT_EQ(changes, (QList<QStringList>{{QStringLiteral("d1"), QStringLiteral("new")}}));
}

} // namespace
} // namespace tolvik
