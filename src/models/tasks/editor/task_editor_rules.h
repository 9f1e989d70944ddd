#pragma once

#include "core/common/save_state.h"
#include "models/tasks/records/task_patch.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct AutosaveChanges;
struct AutosaveDraft;

// The autosave target of a shown draft: "draft:" + its id.
QString taskDraftTarget(const QString& draftId);
// The draft id of an autosave target, or none for a task's own id.
std::optional<QString> draftIdOfTarget(const QString& target);

// What one autosave commit writes: the body under `bodyColumn` (the lead image, two line feeds,
// then the text, when the body's first image was held apart) and the title, each only when changed.
TaskPatchMap taskCommitChanges(const AutosaveDraft& draft, const AutosaveChanges& changes,
                               const QString& bodyColumn, const QString& leadImage);

// A field edit made while a draft is shown: what the draft can hold goes to it (wire form),
// the rest to the task itself.
struct TaskFieldSplit
{
    Json draft = Json::object();
    TaskPatchMap task;
};
TaskFieldSplit splitTaskFieldChanges(const TaskPatchMap& changes);

// The page's own save state merged with the store's for the task: an error of either first
// (the page's before the store's), then waiting to send, then saving, then saved.
SaveState mergeSaveStates(const SaveState& page, const SaveState& store);

// Where the task page's header is drawn, and what stands in its bar and its menu.
struct TaskHeaderFacts
{
    double windowWidth = 1024;
    bool inItem = false;     // inside an item of another page's linked column
    bool previewing = false; // an earlier version is shown
    bool canEdit = false;
    bool canTrash = false;
    bool deleted = false;
    bool offersEnrich = false;
    bool offersCreateQuest = false;
    bool offersBlocker = false;
};

enum class TaskLifecycle { none, trash, restore };

struct TaskHeaderPlan
{
    bool compact = false;     // "Create quest" and "Enrich task" move into the menu
    bool iconButtons = false; // version history (and restore) stand in the bar
    TaskLifecycle lifecycle = TaskLifecycle::none;
    bool saveIndicator = false;
    bool barEnrich = false;
    bool barCreateQuest = false;
    bool iconOnlyActions = false; // the icon forms of the bar's enrich and quest buttons
    bool follow = false;
    bool shareChip = false;
    bool barHistory = false;
    bool barRestore = false;
    bool menu = false;
    // The menu's entries.
    bool menuCreateQuest = false;
    bool menuEnrich = false;
    bool menuBlocker = false;
    bool menuHistory = false;
    TaskLifecycle menuLifecycle = TaskLifecycle::none;
};
TaskHeaderPlan taskHeaderPlan(const TaskHeaderFacts& facts);

// What stands in the task page's body, in order.
enum class TaskBodyItem {
    sourceLabel,       // a task mirrored from an outside tracker
    draftBanner,       // the task's pending draft of changes
    versionPreviewBar, // an earlier version is previewed (then the preview replaces the lists)
    title,
    blockers,
    overview,
    description,
    properties,
    stageActivity, // the stages part
};

// The sections of linked work under the body (beside it when the linked column is docked).
enum class TaskLinkedSection {
    time,
    subtasks,
    threads,
    documents,
    releases, // the stage activity's release part
    terminals,
    team,
    rewardEffects, // a template's
    rewardConfig,  // a template's without parent links
    rewards,       // any other task's costs and rewards
    decisions,
    automations,
    keyResults,
    screenshot,
    addSection, // the menu of the sections still hidden
};

// The section keys the user may add with the add-section menu.
inline const QString kTaskSectionSubtasks = QStringLiteral("subtasks");
inline const QString kTaskSectionKeyResults = QStringLiteral("keyResults");

struct TaskBodyFacts
{
    bool previewing = false;
    bool isTemplate = false;
    bool onServer = false;
    bool mirrored = false; // the task has an outside tracker's source
    bool blockersAvailable = false;
    bool gamificationAvailable = false;
    bool lensHidesTime = false;
    bool lensHidesAssignees = false;
    bool lensAlwaysShowsSubtasks = false;
    bool hasParentLinks = false;
    bool hasSuggestions = false;
    qint64 subtaskCount = 0;
    bool storeHoldsChild = false;
    bool keyResultsBlank = true; // the key results being edited, trimmed
    bool descriptionHasImage = false;
    QStringList revealed; // sections the user added
};

struct TaskBodyPlan
{
    QList<TaskBodyItem> main;
    QList<TaskLinkedSection> linked; // empty while a version is previewed
    QStringList hidden;              // the add-section menu's rows, in order
    bool subtasksFollowsStrip = false; // the subtasks footer holds the processes strip
};
TaskBodyPlan taskBodyPlan(const TaskBodyFacts& facts);

// The add-section menu's label of a section key.
QString taskSectionLabel(const QString& key);

// The list padding under the task page's last section: 144 on desktop widths, else the
// bottom safe-area inset plus 128; never less than the floating composer's clearance.
int taskEditorBottomClearance(double windowWidth, int bottomSafeInset, int floatingComposerClearance);

} // namespace tolvik
