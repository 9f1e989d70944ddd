#include "widgets/tasks/links/change_task_picker.h"

#include "models/tasks/records/task.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task pickerTask(const char* id, const char* title, TaskStatus status, const char* owner = "me", qint64 updated = 0)
{
    TaskData data;
    data.id = QString::fromUtf8(id);
    data.title = QString::fromUtf8(title);
    data.status = status;
    data.createdBy = QString::fromUtf8(owner);
    data.updatedAt = Instant::fromSeconds(1741078800 + updated);
    return Task(data);
}

struct PickerLine
{
    QString section;
    QString id;
    std::optional<QString> detail;
    bool operator==(const PickerLine&) const = default;
};

void PrintTo(const PickerLine& line, std::ostream* os)
{
    *os << line.section.toStdString() << "/" << line.id.toStdString() << "/" << line.detail.value_or("-").toStdString();
}

std::vector<PickerLine> pickerLines(const QList<TaskLinkOption>& options)
{
    std::vector<PickerLine> lines;
    for (const auto& o : options)
        lines.push_back({o.section.value_or(QString()), o.id, o.detail});
    return lines;
}

struct PickerStandIn
{
    QList<Task> store;
    QList<Task> server;
    QList<Task> byId;
    QStringList searched;
    QList<QStringList> fetched;
    bool searchFails = false;

    std::shared_ptr<ChangeTaskOptions> options()
    {
        auto options = std::make_shared<ChangeTaskOptions>();
        options->userId = QStringLiteral("me");
        options->tasks = [this] { return store; };
        options->searchTasks = [this](QString q) -> QCoro::Task<QList<Task>> {
            searched.append(q);
            if (searchFails)
                throw std::runtime_error("offline");
            co_return server;
        };
        options->fetchTasks = [this](QStringList ids) -> QCoro::Task<QList<Task>> {
            fetched.append(ids);
            co_return byId;
        };
        return options;
    }
};

TEST(ChangeTaskOptions, EmptyQueryListsSuggestionsAndOwnOpenTasksSortedByRank)
{
    PickerStandIn standIn;
    standIn.store = {pickerTask("a", "Write docs", TaskStatus::inProgress, "me", 5),
                     pickerTask("b", "Review", TaskStatus::todo, "me", 1),
                     pickerTask("c", "Shipped", TaskStatus::done),
                     pickerTask("d", "Current one", TaskStatus::testing, "me", 9),
                     pickerTask("e", "Someone else's", TaskStatus::inProgress, "you"),
                     pickerTask("s", "Suggested and done", TaskStatus::done, "you"),
                     pickerTask("f", "Newer in progress", TaskStatus::inProgress, "me", 7)};
    auto options = standIn.options();
    options->currentTaskId = QStringLiteral("d");
    options->runningTaskIds = {QStringLiteral("b"), QStringLiteral("d")};
    options->suggestions = {{QStringLiteral("s"), QStringLiteral("Seen in your editor")}};
    const auto lines = pickerLines(test::waitForTask(options->search(QString())));
    const QString suggested = QStringLiteral("Suggested for this block");
    const QString yours = QStringLiteral("Your tasks");
    EXPECT_EQ(lines, (std::vector<PickerLine>{
                         {suggested, QStringLiteral("s"), QStringLiteral("Seen in your editor")},
                         {yours, QStringLiteral("d"), QStringLiteral("Current")},
                         {yours, QStringLiteral("b"), QStringLiteral("Timer running")},
                         {yours, QStringLiteral("f"), std::nullopt},
                         {yours, QStringLiteral("a"), std::nullopt},
                     }));
    EXPECT_TRUE(standIn.searched.isEmpty());
}

TEST(ChangeTaskOptions, TypingFiltersAndAddsTheServersOpenTasksOnce)
{
    PickerStandIn standIn;
    standIn.store = {pickerTask("a", "Fix login page", TaskStatus::todo), pickerTask("b", "Other", TaskStatus::todo)};
    TaskData templ = *pickerTask("t", "Fix template", TaskStatus::todo);
    templ.isTemplate = true;
    standIn.server = {pickerTask("a", "Fix login page", TaskStatus::todo), pickerTask("x", "Fix logout", TaskStatus::todo),
                      pickerTask("y", "Fix done", TaskStatus::done), Task(templ)};
    auto options = standIn.options();
    EXPECT_EQ(pickerLines(test::waitForTask(options->search(QStringLiteral(" FIX ")))),
              (std::vector<PickerLine>{{QStringLiteral("Your tasks"), QStringLiteral("a"), std::nullopt},
                                       {QStringLiteral("Other tasks"), QStringLiteral("x"), std::nullopt}}));
    EXPECT_EQ(standIn.searched, QStringList{QStringLiteral("FIX")});

    standIn.searchFails = true;
    EXPECT_EQ(pickerLines(test::waitForTask(options->search(QStringLiteral("fix")))),
              (std::vector<PickerLine>{{QStringLiteral("Your tasks"), QStringLiteral("a"), std::nullopt}}));
}

TEST(ChangeTaskOptions, AMissingSuggestionIsFetchedOnceAndKept)
{
    PickerStandIn standIn;
    standIn.byId = {pickerTask("far", "Far away", TaskStatus::todo, "you")};
    auto options = standIn.options();
    options->suggestions = {{QStringLiteral("far"), std::nullopt}};
    for (int i = 0; i < 2; ++i) {
        const auto lines = pickerLines(test::waitForTask(options->search(QString())));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].id, QStringLiteral("far"));
    }
    EXPECT_EQ(standIn.fetched, (QList<QStringList>{{QStringLiteral("far")}}));
}

TEST(TaskChoiceFlow, NewTaskTakesTheTrimmedQueryAndAnswersOnce)
{
    QStringList created;
    const auto create = [&created](QString title) -> QCoro::Task<std::optional<QString>> {
        created.append(title);
        co_return QStringLiteral("new-1");
    };
    TaskChoiceFlow typed(create);
    typed.queried(QStringLiteral(" Fix login "));
    test::waitForTask(typed.newTask());
    typed.closed();
    typed.picked(QStringLiteral("late"));
    EXPECT_EQ(typed.answer(), (TrackerTaskChoice{false, QStringLiteral("new-1")}));

    TaskChoiceFlow untouched(create);
    test::waitForTask(untouched.newTask());
    EXPECT_EQ(created, (QStringList{QStringLiteral("Fix login"), QStringLiteral("Untitled task")}));

    TaskChoiceFlow notWork(create);
    notWork.notWork();
    notWork.closed();
    EXPECT_EQ(notWork.answer(), (TrackerTaskChoice{true, std::nullopt}));

    TaskChoiceFlow dismissed(create);
    dismissed.closed();
    EXPECT_TRUE(dismissed.answered());
    EXPECT_FALSE(dismissed.answer());
}

TEST(TaskChoiceFlow, ARepeatedTitleTellsTheDuplicateSentenceAndAnswersNothing)
{
    QStringList told;
    const auto refuse = [](QString title) -> QCoro::Task<std::optional<QString>> {
        throw DuplicateTaskException(title);
        co_return std::nullopt;
    };
    TaskChoiceFlow flow(changeTaskNewTask(refuse, [&told](const QString& text) { told.append(text); }));
    flow.queried(QStringLiteral("Fix login"));
    test::waitForTask(flow.newTask());
    EXPECT_TRUE(flow.answered());
    EXPECT_FALSE(flow.answer());
    EXPECT_EQ(told, QStringList{QStringLiteral("A task called \"Fix login\" already exists.")});
    EXPECT_EQ(newTaskErrorText(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("Couldn't create the task."));
}

} // namespace
} // namespace tolvik
