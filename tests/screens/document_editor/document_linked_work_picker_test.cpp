#include "screens/document_editor/document_linked_work_picker.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task planned(const char* id, const char* title, std::optional<TaskPlanningRole> role)
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.title = QString::fromLatin1(title);
    data.planningRole = role;
    return Task(std::move(data));
}

TEST(DocumentLinkedWorkTest, LinkingKeepsOneEntryAndUnlinkingRemovesEvery)
{
    struct Case
    {
        QStringList before;
        bool attach;
        QStringList after;
    };
    const QString d = QStringLiteral("doc");
    const QString a = QStringLiteral("a");
    const Case cases[] = {
        {{a}, true, {a, d}},
        {{d, a}, true, {d, a}},
        {{a, a, d, d}, true, {a, d}},
        {{d, a, d}, false, {a}},
        {{a}, false, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(attachedDocumentsWith(c.before, d, c.attach), c.after);
    }
}

// The picker as opened, with what it was given, over fake searches and writes.
class DocumentLinkedWorkPickerTest : public ::testing::Test
{
protected:
    DocumentLinkedWorkCalls calls(bool goals)
    {
        DocumentLinkedWorkCalls made;
        made.goalsShown = [goals] { return goals; };
        made.searchTasks = [this](QString, std::optional<QString> cursor,
                                  std::optional<QString> teamId) -> QCoro::Task<TaskLinkSearchPage> {
            searchedTeam = teamId;
            EXPECT_FALSE(cursor);
            co_return TaskLinkSearchPage{found, QStringLiteral("next")};
        };
        made.editAttachedDocuments = [this](QString taskId,
                                            std::function<QStringList(const QStringList&)> edit) -> QCoro::Task<bool> {
            writes << qMakePair(taskId, edit(stored.value(taskId)));
            co_return writeOk;
        };
        made.notifyFailure = [this](QWidget*, const QString& text) { failures << text; };
        made.showPicker = [this](QWidget*, QStringList linked, QString kind, std::function<void(QString)> pick,
                                 TaskLinkPickerOptions options) -> QCoro::Task<void> {
            shownLinked = linked;
            shownKind = kind;
            onPick = std::move(pick);
            shown = std::move(options);
            co_return;
        };
        return made;
    }
    void open(bool goals)
    {
        DocumentLinkedWorkRequest request;
        request.anchor = &anchor;
        request.documentId = QStringLiteral("doc");
        request.linkedIds = {QStringLiteral("t1")};
        request.onChanged = [this] { ++changed; };
        request.teamId = QStringLiteral("team-a");
        pickDocumentLinkedWork(std::move(request), calls(goals));
    }
    QStringList titlesFound()
    {
        const TaskLinkPage page = test::waitForTask(shown.searchPage(QString(), std::nullopt));
        QStringList titles;
        for (const TaskLinkOption& option : page.options)
            titles << option.title;
        EXPECT_EQ(page.nextCursor, QStringLiteral("next"));
        return titles;
    }

    QWidget anchor;
    QList<Task> found = {planned("t1", "Plain", std::nullopt), planned("g1", "Goal", TaskPlanningRole::goal),
                         planned("s1", "Strategy", TaskPlanningRole::strategy),
                         planned("m1", "Milestone", TaskPlanningRole::milestone),
                         planned("p1", "Project", TaskPlanningRole::project), planned("u1", "", std::nullopt)};
    QHash<QString, QStringList> stored;
    QList<QPair<QString, QStringList>> writes;
    QStringList failures;
    bool writeOk = true;
    int changed = 0;
    std::optional<QString> searchedTeam;
    QStringList shownLinked;
    QString shownKind;
    std::function<void(QString)> onPick;
    TaskLinkPickerOptions shown;
};

TEST_F(DocumentLinkedWorkPickerTest, WithGoalsHiddenOnlyTasksAndProjectsAreOffered)
{
    open(false);
    EXPECT_EQ(shown.title, QStringLiteral("Link a task"));
    EXPECT_EQ(shown.anchor, &anchor);
    EXPECT_EQ(shownKind, QStringLiteral("goal"));
    EXPECT_EQ(shownLinked, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(titlesFound(),
              (QStringList{QStringLiteral("Plain"), QStringLiteral("Project"), QStringLiteral("Untitled task")}));
    EXPECT_EQ(searchedTeam, QStringLiteral("team-a"));

    open(true);
    EXPECT_EQ(shown.title, QStringLiteral("Link a goal or task"));
    EXPECT_EQ(titlesFound().size(), 6);
}

TEST_F(DocumentLinkedWorkPickerTest, EachTickAndUntickIsWrittenAtOnceAndARefusalIsTold)
{
    open(false);
    onPick(QStringLiteral("t1")); // linked already
    EXPECT_TRUE(writes.isEmpty());

    stored.insert(QStringLiteral("t2"), {QStringLiteral("other"), QStringLiteral("doc")});
    onPick(QStringLiteral("t2"));
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0], qMakePair(QStringLiteral("t2"), QStringList{QStringLiteral("other"), QStringLiteral("doc")}));
    EXPECT_EQ(changed, 1);
    onPick(QStringLiteral("t2")); // now in the selection
    EXPECT_EQ(writes.size(), 1);

    stored.insert(QStringLiteral("t1"), {QStringLiteral("doc")});
    writeOk = false;
    shown.onRemove(QStringLiteral("t1"));
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[1], qMakePair(QStringLiteral("t1"), QStringList{}));
    EXPECT_EQ(failures, QStringList{QStringLiteral("Couldn't unlink it")});
    EXPECT_EQ(changed, 1) << "a refused write does not refresh the caller";
    onPick(QStringLiteral("t3"));
    EXPECT_EQ(failures.last(), QStringLiteral("Couldn't link it"));
}

} // namespace
} // namespace tolvik
