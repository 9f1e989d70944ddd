#pragma once

#include "core/common/save_state.h"
#include "models/linked_work/entity_draft.h"
#include "models/linked_work/history_entry.h"
#include "models/tasks/editor/task_editor_rules.h"
#include "models/tasks/records/task_patch.h"
#include "providers/history/entity_history_calls.h"
#include "providers/tasks/links/task_screenshot_image.h"
#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class InternalLinkCards;
class EntityAutosaveController;
class RouterView;
struct AccessTarget;
struct TaskMirrorAccess;
struct TaskBodyParts;
struct TaskPropertiesRowContext;
class EntityTitleField;
class StateContainer;
class TaskScreenshotSection;
class Task;
class TaskDescriptionField;
class TaskEditorFocusDropper;
class TaskEditorHeader;
class TaskHistoryPanel;
class TaskVersionPreview;
class TaskVersionPreviewBar;
struct AutosaveChanges;
struct AutosaveDraft;
struct AutosaveResult;
struct LinkedColumnItem;
struct ChatRoom;

// How the page reaches the task's entity drafts: the active draft of a task and the edit of a
// draft's changes (true when stored). None given: the drafts of the window's account.
struct TaskEditorDrafts
{
    std::function<std::optional<EntityDraft>(const QString& taskId)> activeDraft;
    std::function<QCoro::Task<bool>(QString draftId, Json changes)> edit;
};

struct TaskEditorConfig
{
    QString taskId;
    std::function<void()> onClose; // opened over or beside something else
    std::function<void()> onLeave; // hosted in another page's linked column
    std::function<void()> onBackFallback; // step back in the location history
    bool showBreadcrumb = false;
    TaskEditorDrafts drafts;
    // Goes to a location of the app (a subtask's page); none: the nearest router above the page.
    std::function<void(const QString& location)> go;
    // Shows a snack bar; none: the window's snack-bar host.
    std::function<void(const QString& text)> showSnack;
    // Fetches the description's screenshot; none: from the web (taskScreenshotWebImages).
    TaskScreenshotImages screenshotImages;
    // Asks before a version is restored; none: the adaptive confirmation.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)> confirmRestore;
    // Reaches the task's history; none: the window's account.
    std::optional<EntityHistoryCalls> historyCalls;
    // Controls a framing page adds after the header's actions (its linked column's toggle), made
    // anew with each header, which takes them over.
    std::function<QList<QWidget*>()> headerExtras;
    // Shows the task's access in a framing page's linked column; false (or none): the access sheet.
    std::function<bool()> showAccess;
};

// Where a framing page docks the page's linked sections: the list of its linked column, and how
// a subtask, document, room or terminal opens there.
struct TaskEditorColumn
{
    QPointer<QWidget> home; // the sections' scrolling list is laid into it
    std::function<void(const LinkedColumnItem& item)> open;
};

// The page of one task: its title and body saved 2 s after the last keystroke (to the shown
// draft while the task has one), the header with the task's actions, a spinner while the task
// loads ("Taking longer than expected…" after 4 s) and "Task not found" when nothing came back.
class TaskEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kSlowLoadMs = 4000;
    static constexpr qint64 kBackFlushMs = 1000;

    TaskEditor(StateContainer& state, TaskEditorConfig config, QWidget* parent = nullptr);
    ~TaskEditor() override;

    const QString& taskId() const { return _config.taskId; }
    // Shows another task: the old one's pending edit is sent under its own id first.
    void setTaskId(const QString& taskId);

    // Every other control's change of the task: draftable keys to a shown draft, the rest
    // (and everything without a draft) to the task.
    void updateField(const TaskPatchMap& changes);
    [[nodiscard]] QCoro::Task<void> flushBody(bool saveNow);
    // Copies the restored text in without saving it back.
    void onHistoryRestored(const QString& taskId, const Task& restored);
    void back();

    bool slowLoad() const { return _slowLoad; }
    bool notFound() const { return _notFound; }
    bool historyOpen() const { return _historyOpen; }
    // Closing the history also leaves a shown version.
    void setHistoryOpen(bool open);
    // Shows a saved version in place of the editor (none: back to editing).
    void setPreviewEntry(std::optional<HistoryEntry> entry);
    const std::optional<HistoryEntry>& previewEntry() const { return _previewEntry; }
    // Whether the open history stands beside the page (else it takes the page's area).
    bool historyDocked() const;
    TaskHistoryPanel* historyPanel() const;
    TaskVersionPreview* versionPreview() const;
    TaskVersionPreviewBar* versionPreviewBar() const;
    QSet<QString> addedSections() const { return _addedSections; }
    void addSection(const QString& key);
    const QString& editedTitle() const { return _title; }
    const QString& editedBody() const { return _body; }
    std::optional<QString> shownDraftId() const { return _syncedDraftId; }
    EntityAutosaveController& autosave();

    // The linked sections built now, in order (sections of features not built yet are left out).
    QList<TaskLinkedSection> shownLinkedSections() const;
    const QString& editedKeyResults() const { return _keyResults; }
    bool openingDiscussion() const { return _openingDiscussion; }
    // Opens the task's discussion room, making it first when the task has none; `inColumn` shows
    // it in the docked linked column when it can be found.
    void openDiscussion(bool inColumn = false);
    void openTask(const QString& taskId);
    // Makes a quest from this template and opens it ("Failed to apply template" when none came).
    void createQuest();
    bool creatingQuest() const { return _creatingQuest; }
    // Asks the backend for suggested subtasks ("Nothing to suggest for this quest" when none came).
    void enrich();
    QScrollArea* scrollArea() const { return _scroll; }

    // A framing page's 48-high header area: the header is laid into it instead of the page's top.
    void setHeaderHome(QWidget* home);
    // Docks the linked sections in a linked column (none: back under the body).
    void setDockedColumn(std::optional<TaskEditorColumn> column);
    bool linkedDocked() const;
    // The linked sections' own scrolling list while docked, else null.
    QScrollArea* dockedList() const;
    // Builds the header again (a framing page's column state changed).
    void refreshHeader();

Q_SIGNALS:
    // A saved version took the page's place, or the page is back to editing.
    void previewShownChanged(bool shown);

public:

    TaskEditorHeader* header() const { return _header; }
    EntityTitleField* titleField() const { return _titleField; }
    TaskDescriptionField* descriptionField() const { return _description; }
    // The waiting view's texts ("Task not found", "Taking longer than expected…"); empty when shown.
    QString waitingText() const;
    // What the task's access is about (its title as edited here).
    AccessTarget accessTarget(const Task& task) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::optional<Task> taskFromState() const;
    std::optional<EntityDraft> activeDraft(const Task& task) const;
    void refresh();
    void syncFrom(const Task& shown, const std::optional<QString>& draftId);
    void followStoredTitle(const Task& shown, bool fromDraft);
    // The store's last word on this task is a stale refusal of the title the page holds.
    bool titleRefusedAsStale(const QString& taskId) const;
    void scheduleAutosave();
    // Journals the text not yet saved, so a killed process sends it at the next start.
    void keepUnsavedText();
    void ensureLoaded(const QString& taskId);
    void armSlowTimer();
    void rebuildHeader(const Task& task);
    void rebuildBody(const Task& shown, bool editable);
    void rebuildLinked(const Task& shown, bool canEdit);
    // Fetches the description's screenshot into `view`; an address that is not a public web one fails at once.
    void loadScreenshot(TaskScreenshotSection* view);
    QWidget* linkedSection(TaskLinkedSection section, const Task& shown, const TaskBodyPlan& plan,
                           const TaskBodyParts& image, bool canEdit);
    TaskBodyFacts bodyFacts(const Task& shown, bool holdsChild) const;
    // Whether the store holds a child of the task (loaded or made here).
    bool holdsChild(const QString& taskId) const;
    TaskPropertiesRowContext propertiesContext(const Task& shown);
    void revealSection(const QString& key);
    // The cards of the introduction's in-app links, each opening its target here.
    InternalLinkCards* introLinkCards();
    void go(const QString& location);
    // Opens in the docked column; false (nothing opened) while the sections are not docked.
    bool openInColumn(const LinkedColumnItem& item);
    void openRoom(const ChatRoom& room);
    void placeHeader(TaskEditorHeader* header);
    void showSnack(const QString& text);
    void reload();
    // Places the history panel and a shown version for the page's width.
    void placeHistory();
    void placePreview();
    void onVersionRestored();
    RouterView* routerAbove() const;
    void watchDrafts(const Task& task);
    [[nodiscard]] static QCoro::Task<bool> taskPageDraftEdit(QPointer<TaskEditor> page,
                                                             QPointer<StateContainer> container, QString draftId,
                                                             Json changes);
    // The body in the web editor, with the read-only introduction above it when there is one.
    void addWebBody(const Task& shown, bool editable, const QString& intro);
    QWidget* sourceBar(const Task& shown, bool canEdit, const TaskMirrorAccess& mirror);
    QCoro::Task<AutosaveResult> commit(AutosaveDraft draft, AutosaveChanges changes);

    StateContainer& _state;
    TaskEditorConfig _config;
    std::unique_ptr<Private> _d;
    EntityAutosaveController* _autosave = nullptr;
    std::optional<QString> _syncedTaskId;
    std::optional<QString> _syncedDraftId;
    QString _title;
    QString _body;
    QString _bodyColumn = QStringLiteral("quest_document");
    QString _leadImage;
    QString _keyResults;
    QSet<QString> _addedSections;
    SaveState _saveState;
    bool _historyOpen = false;
    std::optional<HistoryEntry> _previewEntry;
    bool _slowLoad = false;
    bool _notFound = false;
    bool _retryingSave = false;
    bool _blockerEntryOpen = false;
    bool _openingDiscussion = false;
    bool _creatingQuest = false;
    QWidget* _linked = nullptr;
    QString _linkedSignature;
    QList<TaskLinkedSection> _linkedSections;
    TaskEditorHeader* _header = nullptr;
    EntityTitleField* _titleField = nullptr;
    TaskDescriptionField* _description = nullptr;
    QString _descriptionSource;
    QWidget* _waiting = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    TaskEditorFocusDropper* _focusDropper = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
