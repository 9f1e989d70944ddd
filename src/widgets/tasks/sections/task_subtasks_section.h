#pragma once

#include "models/stages/subject_stage.h"
#include "models/tasks/editor/task_stage_sections.h"
#include "models/tasks/records/task.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppSpinner;
class KeyedList;
class TaskSection;
class TaskSectionAddPill;
class TaskSectionError;
class TaskInlineTitle;
class SubtaskProgressBar;
enum class TaskStatus;

// What the page hands the subtasks section at each redraw.
struct TaskSubtasksSectionInputs
{
    Task task;
    // The store's lists of children by parent id; a parent without an entry has no list yet.
    QHash<QString, QList<Task>> childrenByParent;
    bool canEdit = false;
    bool expandRows = false;  // top-level rows start expanded (the templates lens)
    bool showRewards = false; // gamification: the best-practice mark
    // The task's place in a pipeline while stages are available; none: no grouping.
    std::optional<SubjectStage> stage;
    // Whether a subtask's status may change apart from blockers (a mirrored task's sync rules).
    std::function<bool(const Task&)> canChangeStatus;
    // Whether a row's title takes the keyboard when first shown (the subtask was just added);
    // a yes is given once per id.
    std::function<bool(const QString&)> claimTitleFocus;
};

// The "Subtasks" section: the task's children with their progress, grouped by stage when the task
// stands in a pipeline, each row expandable to its own children, then the suggestions view and the
// footer the page gives. Rows live in a KeyedList, so only those on show exist. Loads are asked
// for by loadRequested and answered with loadFinished; writes go out as signals.
class TaskSubtasksSection : public QWidget
{
    Q_OBJECT

public:
    // The list's height before it scrolls by itself.
    static constexpr int kMaxListHeight = 560;

    explicit TaskSubtasksSection(TaskSubtasksSectionInputs inputs, QWidget* suggestions = nullptr,
                                 QList<QWidget*> footer = {}, QWidget* parent = nullptr);
    ~TaskSubtasksSection() override;

    // Another task id starts afresh and loads again; the same id only redraws.
    void setInputs(TaskSubtasksSectionInputs inputs);
    const TaskSubtasksSectionInputs& inputs() const { return _inputs; }
    // The answer to loadRequested(parentId).
    void loadFinished(const QString& parentId, bool ok);

    bool isLoading() const { return _loading; }
    bool loadFailed() const { return _loadFailed; }
    // "n/m · p%", empty without children.
    QString progressText() const;
    QString bodyText() const; // the empty, loading or error line shown, else empty
    // The keys of the list in order: "stage:<key>", "<row key>" ("subtask-row-<id>", nested rows
    // as "<parent row key>/<id>"), "<row key>/add", "<row key>/loading", "<row key>/error",
    // "stage:<key>/add".
    QStringList keys() const { return _keys; }
    KeyedList* list() const { return _list; }
    TaskSection* frame() const { return _frame; }
    TaskSectionAddPill* headerAddPill() const { return _headerAdd; }

    // What a key stands for, for tests and the screenshot tour.
    bool isStageExpanded(const QString& stageKey) const;
    bool isRowExpanded(const QString& rowKey) const;
    void toggleStage(const QString& stageKey);
    void setRowExpanded(const QString& rowKey, bool expanded);
    void openRow(const QString& rowKey);
    void addUnder(const QString& key); // a stage's ("stage:<key>") or a row's add action
    // The row's blockers' count, its status control's changeability and its chips as drawn.
    struct RowFacts
    {
        QString title;
        int blockers = 0;
        bool statusChangeable = false;
        QString tooltip;    // of the status control
        QStringList chips;  // the assignee's name and "~4h"
        bool bestPractice = false;
    };
    std::optional<RowFacts> rowFacts(const QString& rowKey) const;
    // The subtask whose title is being typed in its row (it was just added), if any.
    const std::optional<QString>& titlingId() const { return _titlingId; }
    // After an Enter: the field for the next subtask's title is open (nothing is made before it has one).
    bool isDrafting() const { return _draft.has_value(); }

Q_SIGNALS:
    void loadRequested(const QString& parentId);
    // parentStage: stage group and stage key for a staged add.
    // title: typed for it before it was made (the next one after an Enter); empty from the pills.
    void addRequested(const QString& parentId, const std::optional<std::pair<QString, QString>>& parentStage,
                      const QString& title);
    void openRequested(const Task& subtask);
    void statusChangeRequested(const QString& taskId, TaskStatus status);
    // The title typed into a just-added subtask's row, trimmed and not blank.
    void titleChangeRequested(const QString& taskId, const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Delegate;
    friend class Delegate;
    struct RowState
    {
        QString taskId;
        bool expanded = false;
        bool loading = false;
        bool loadFailed = false;
        bool loaded = false;
    };
    struct Entry
    {
        enum class Kind { stage, row, add, loading, error, draft } kind = Kind::row;
        QString key;
        Task task;             // a row's subtask; an add's parent
        int blockers = 0;      // a row's unfinished siblings it depends on
        int depth = 0;
        QString stageKey;      // a stage header's, and a stage add's
    };

    void rebuild();
    void appendRows(const QList<Task>& children, const QString& prefix, int depth, int indentLevel);
    void loadSection();
    void loadStartedRows();
    void loadRow(const QString& rowKey, const QString& taskId);
    RowState& rowState(const QString& rowKey, int depth);
    QList<Task> children() const;
    bool wide() const;
    bool canChangeStatus(const Task& task) const;
    void fitList();
    void finishTitle(const QString& taskId, const QString& title, TaskInlineTitle* field);
    void chainTitle(const QString& taskId, const QString& title, TaskInlineTitle* field);
    void finishDraft(const QString& title, TaskInlineTitle* field);
    void submitDraft(const QString& title);
    // The draft's row under this parent (and stage), when the draft goes there.
    void appendDraft(const QString& parentId, const std::optional<QString>& stageKey, const QString& key, int depth);
    QString takeTypedAhead();
    void redrawSoon();
    // The parent a row's subtask is listed under, and its stage there.
    std::optional<std::pair<QString, std::optional<std::pair<QString, QString>>>> parentOfChild(const QString& taskId) const;

    TaskSubtasksSectionInputs _inputs;
    bool _loading = false;
    bool _loadFailed = false;
    bool _shownOnce = false;
    bool _startsExpanded = false;
    QHash<QString, RowState> _rows;
    QHash<QString, bool> _stageChoice;
    QHash<QString, Entry> _entries;
    QList<StageSectionData> _stageData;
    QStringList _keys;
    bool _lastWide = true;
    std::optional<QString> _titlingId;
    // Subtasks named one after another by Enter: the field of the one named last, kept (or its
    // text, once its row let it go) until the draft's field takes the keyboard; and the draft, the
    // row where the next title is typed, under the same parent and stage. A subtask is made from
    // it only with a title, so an Escape there sends nothing.
    struct Draft
    {
        QString parentId;
        std::optional<std::pair<QString, QString>> stage;
    };
    QPointer<TaskInlineTitle> _handover;
    QString _handoverText;
    std::optional<Draft> _draft;

    TaskSection* _frame = nullptr;
    TaskSectionAddPill* _headerAdd = nullptr;
    QLabel* _progress = nullptr;
    SubtaskProgressBar* _bar = nullptr;
    TaskSectionError* _error = nullptr;
    QWidget* _loadingLine = nullptr;
    QLabel* _empty = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
