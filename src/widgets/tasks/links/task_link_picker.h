#pragma once

#include "utils/async/alive_token.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace tolvik {

class AppInput;
class Scheduler;
class KeyedList;
class PanelRoute;
class Task;
class TaskIconPainter;
class TaskLinkActionButton;
class TaskLinkPickerPaging;
class ThemedLabel;

// The built-in task search a screen hands in: tasks matching the text, at most
// `limit`, or none when the search failed.
using TaskLinkPickerTaskSearch = std::function<QCoro::Task<std::optional<QList<Task>>>(QString query, int limit)>;

struct TaskLinkPickerOptions
{
    QWidget* anchor = nullptr;
    QString title;      // empty: by kind ("Link Task", "Link Thread", "Follow a process", ...)
    QString noun;       // the kind's plural; empty: by kind
    QString emptyLabel; // empty: "No " + the plural + " to show"
    bool closeOnSelect = false;
    // Called with "" at opening and with the trimmed query on every change;
    // only the latest answer is shown.
    std::function<QCoro::Task<QList<TaskLinkOption>>(QString query)> search;
    // Pages of options: the first without a cursor, later ones with the last
    // page's; asked 300 ms after the last keystroke. Wins over `search`.
    std::function<QCoro::Task<TaskLinkPage>(QString query, std::optional<QString> cursor)> searchPage;
    // Without it, linked rows cannot be unlinked here.
    std::function<void(QString id)> onRemove;
    QStringList lockedIds;
    // Extra buttons above the search.
    QList<TaskLinkAction> actions;
    // For kind "task" without `search` or `searchPage`: typed text is searched
    // here 300 ms after the last keystroke, 10 tasks at most.
    TaskLinkPickerTaskSearch taskSearch;
};

// The body of the link picker: a search field over the matching options,
// linked ones checked; a pick adds, a pick of a linked row removes. Only the
// rows on screen exist.
class TaskLinkPickerBody : public QWidget
{
public:
    static constexpr int kListMaxHeight = 288;
    // In a bottom sheet the list may stand higher before it scrolls within.
    static constexpr int kSheetListMaxHeight = 480;
    static constexpr qint64 kDebounceMs = 300;
    static constexpr int kTaskSearchLimit = 10;

    TaskLinkPickerBody(QStringList linkedIds, QString kind, std::function<void(QString)> onPick,
                       TaskLinkPickerOptions options, PanelRoute* route, QWidget* parent = nullptr,
                       bool sheetForm = false);
    ~TaskLinkPickerBody() override;

    AppInput* searchField() const { return _search; }
    const QList<TaskLinkOption>& shownOptions() const;
    bool searching() const;
    bool failed() const;
    void setQuery(const QString& query);
    // Toggles the option: adds it, or removes it when linked and removable.
    void pick(const QString& id);
    bool isLinked(const QString& id) const;
    int addedCount() const { return static_cast<int>(_added.size()); }
    // Asks for the next page when one exists (what scrolling near the end does).
    void loadMore();
    const TaskLinkPickerPaging* paging() const { return _paging.get(); }
    KeyedList* list() const { return _rows; }
    // The row widget of an option while it is on screen, else none.
    QWidget* optionRow(const QString& id) const;
    QString titleText() const;
    // The extra action buttons, in order.
    const QList<TaskLinkActionButton*>& actionButtons() const { return _actionButtons; }
    // Runs the action as its button does.
    void runAction(int index);
    // Repeats the failed search (the inline error's retry).
    void retrySearch();

    static QString pluralOf(const QString& kind, const QString& noun);
    static QString titleOf(const QString& kind, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Rows;
    // What a row shows besides its option: checked, and whether it takes a pick.
    struct RowLook
    {
        bool linked = false;
        bool enabled = true;
        bool operator==(const RowLook&) const = default;
    };
    [[nodiscard]] QCoro::Task<void> runSearch(QString query, int generation);
    [[nodiscard]] QCoro::Task<void> runTaskSearch(QString query, int generation);
    [[nodiscard]] QCoro::Task<void> runActionTask(int index);
    QWidget* buildActions();
    bool moveRowFocus(QObject* from, int step);
    void renderOptions();
    // A further page only: keys its rows after the listed ones. False when a
    // full render is needed.
    bool renderAppendedPage();
    void renderHeader();
    void fillViewport();
    QWidget* buildRow(const QString& key, QWidget* parent);
    QWidget* buildStatus(QWidget* parent);
    RowLook lookOf(const QString& id) const;

    QSet<QString> _linked;
    QSet<QString> _locked;
    QSet<QString> _added;
    QSet<QString> _removed;
    QString _kind;
    std::function<void(QString)> _onPick;
    TaskLinkPickerOptions _opts;
    QPointer<PanelRoute> _route;
    QList<TaskLinkOption> _options;
    std::unique_ptr<TaskLinkPickerPaging> _paging;
    AliveToken _alive;
    int _generation = 0;
    bool _searching = false;
    bool _searchFailed = false;
    bool _sheetForm = false;
    QLabel* _addedLabel = nullptr;
    AppInput* _search = nullptr;
    KeyedList* _rows = nullptr;
    // What the rows show, by key: options, section headings and their looks.
    QHash<QString, TaskLinkOption> _rowOptions;
    QHash<QString, QString> _rowSections;
    QHash<QString, RowLook> _rowLooks;
    QString _lastKey;
    QString _queryText; // the trimmed search text
    qsizetype _renderedCount = 0; // options keyed by the last render
    int _renderedSerial = 0;      // the paged search they came from
    bool _shownMoreFailed = false;
    QList<TaskLinkActionButton*> _actionButtons;
    QSet<int> _running;
    std::shared_ptr<TaskIconPainter> _iconPainter;
    // Debounces and the after-the-frame fill (the fake clock's in tests).
    Scheduler& _scheduler;
};

class TaskLinkPicker
{
public:
    // Opens the picker over the window of `context`: beside the anchor (or
    // the context) on wide windows, a bottom sheet on narrow ones, and ends
    // when it closes.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, QStringList linkedIds, QString kind,
                                                std::function<void(QString)> onPick,
                                                TaskLinkPickerOptions options = {});
};

} // namespace tolvik
