#include "widgets/tasks/links/task_link_picker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task.h"
#include "utils/logging/logging.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/links/task_link_action_button.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/menus/menu_mark.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/source_label.h"
#include "widgets/menus/menu_placement.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/tasks/links/task_link_picker_more.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tolvik {

namespace task_link_picker_detail {

constexpr char32_t kTaskGlyph = 0xE16A;     // check-square
constexpr char32_t kThreadGlyph = 0xE117;   // message-square, as room pickers draw a room
constexpr char32_t kDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kCheckGlyph = 0xE06C;
constexpr int kAnchoredWidth = 288;
constexpr int kDialogWidth = 448;
constexpr int kRowGap = 2;
const QString kStatusKey = QStringLiteral("status");
const QString kMoreKey = QStringLiteral("more");
const QString kOptionPrefix = QStringLiteral("option:");
const QString kSectionPrefix = QStringLiteral("section:");

QFont noteFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

char32_t glyphOf(const QString& kind)
{
    if (kind == QLatin1String("task") || kind == QLatin1String("goal"))
        return kTaskGlyph;
    if (kind == QLatin1String("room"))
        return kThreadGlyph;
    return kDocumentGlyph;
}

} // namespace task_link_picker_detail

QString TaskLinkPickerBody::pluralOf(const QString& kind, const QString& noun)
{
    if (!noun.isEmpty())
        return noun;
    if (kind == QLatin1String("room"))
        return QStringLiteral("threads");
    if (kind == QLatin1String("process"))
        return QStringLiteral("processes");
    return kind + QLatin1Char('s');
}

QString TaskLinkPickerBody::titleOf(const QString& kind, const QString& title)
{
    if (!title.isEmpty())
        return title;
    if (kind == QLatin1String("task"))
        return QStringLiteral("Link Task");
    if (kind == QLatin1String("room"))
        return QStringLiteral("Link Thread");
    if (kind == QLatin1String("goal"))
        return QStringLiteral("Add to a goal");
    if (kind == QLatin1String("process"))
        return QStringLiteral("Follow a process");
    return QStringLiteral("Link Document");
}

// Rows are built afresh for what they show; only those on screen exist. Rows
// stand 2 apart, the last with no gap under it.
class TaskLinkPickerBody::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(TaskLinkPickerBody& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        slot->layout()->setContentsMargins(0, 0, 0, gapUnder(key));
        return _owner.buildRow(key, slot);
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        const int height = HeldRowsDelegate::measureRow(row, key, width);
        if (key.startsWith(task_link_picker_detail::kOptionPrefix))
            _measured = height;
        return height + gapUnder(key);
    }
    // Options are alike: the last one measured stands for the rest.
    int estimateHeight(const QString& key, int) const override
    {
        return (_measured > 0 ? _measured : 36) + gapUnder(key);
    }

private:
    int gapUnder(const QString& key) const { return key == _owner._lastKey ? 0 : task_link_picker_detail::kRowGap; }

    TaskLinkPickerBody& _owner;
    mutable int _measured = 0;
};

TaskLinkPickerBody::TaskLinkPickerBody(QStringList linkedIds, QString kind, std::function<void(QString)> onPick,
                                       TaskLinkPickerOptions options, PanelRoute* route, QWidget* parent,
                                       bool sheetForm)
    : QWidget(parent), _linked(linkedIds.begin(), linkedIds.end()),
      _locked(options.lockedIds.begin(), options.lockedIds.end()), _kind(std::move(kind)),
      _onPick(std::move(onPick)), _opts(std::move(options)), _route(route), _sheetForm(sheetForm),
      _scheduler(Scheduler::instance())
{
    setObjectName(QStringLiteral("taskLinkPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _addedLabel = new ThemedLabel(QString(), task_link_picker_detail::noteFont,
                                  [] { return currentTokens().colors.success; }, this);
    _addedLabel->setObjectName(QStringLiteral("taskLinkPickerAdded"));
    _addedLabel->hide();
    column->addWidget(_addedLabel);
    if (!_opts.actions.isEmpty())
        column->addWidget(buildActions());
    _search = new AppInput(AppInputVariant::standard, 1, this);
    _search->setObjectName(QStringLiteral("taskLinkPickerSearch"));
    _search->setHintText(QStringLiteral("Search ") + pluralOf(_kind, _opts.noun) + QStringLiteral("…"));
    connect(_search, &AppInput::textChanged, this, [this](const QString& text) { setQuery(text); });
    connect(_search, &AppInput::submitted, this, [this](const QString&) {
        for (const TaskLinkOption& option : shownOptions()) {
            if (_locked.contains(option.id))
                continue;
            if (!isLinked(option.id) || _opts.onRemove) {
                pick(option.id);
                return;
            }
        }
    });
    column->addWidget(_search);
    if (QWidget* editor = _search->editor())
        editor->installEventFilter(this);
    // As high as its rows up to the most height, past which it scrolls within.
    _rows = makeContentHighList(this, QStringLiteral("taskLinkPickerList"),
                                _sheetForm ? kSheetListMaxHeight : kListMaxHeight, std::make_unique<Rows>(*this));
    connect(_rows->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_rows->verticalScrollBar()->maximum() - value < 240)
            loadMore();
    });
    column->addWidget(_rows, 1);
    if (_opts.searchPage) {
        const auto fetch = _opts.searchPage;
        const AliveGuard alive = _alive.guard();
        _paging = std::make_unique<TaskLinkPickerPaging>(fetch, [this, alive] {
            if (alive)
                renderOptions();
        });
        _paging->search(QString());
    } else if (_opts.search) {
        setQuery(QString());
    } else {
        renderOptions();
    }
}

TaskLinkPickerBody::~TaskLinkPickerBody()
{
    _alive.invalidate();
}

const QList<TaskLinkOption>& TaskLinkPickerBody::shownOptions() const
{
    return _paging ? _paging->options() : _options;
}

bool TaskLinkPickerBody::searching() const
{
    return _paging ? _paging->loadingFirst() : _searching;
}

bool TaskLinkPickerBody::failed() const
{
    return _paging ? _paging->firstFailed() : _searchFailed;
}

QString TaskLinkPickerBody::titleText() const
{
    return titleOf(_kind, _opts.title);
}

bool TaskLinkPickerBody::isLinked(const QString& id) const
{
    if (_removed.contains(id))
        return false;
    return _linked.contains(id) || _added.contains(id);
}

void TaskLinkPickerBody::setQuery(const QString& query)
{
    const QString trimmed = query.trimmed();
    _queryText = trimmed;
    const int generation = ++_generation;
    if (_paging) {
        // Typing settles first: one page request per pause.
        const AliveGuard alive = _alive.guard();
        (void)_scheduler.singleShot(kDebounceMs, [this, alive, trimmed, generation] {
            if (alive && generation == _generation)
                _paging->search(trimmed);
        });
        return;
    }
    if (_opts.search) {
        spawn(runSearch(trimmed, generation), "link picker search");
        return;
    }
    if (!trimmed.isEmpty()) {
        // The built-in search waits for typing to settle too.
        const AliveGuard alive = _alive.guard();
        (void)_scheduler.singleShot(kDebounceMs, [this, alive, trimmed, generation] {
            if (alive && generation == _generation)
                spawn(runTaskSearch(trimmed, generation), "link picker task search");
        });
        return;
    }
    _options.clear();
    _searching = false;
    _searchFailed = false;
    renderOptions();
}

void TaskLinkPickerBody::retrySearch()
{
    if (_paging) {
        _paging->retryFirst();
        return;
    }
    if (_opts.search) {
        setQuery(_queryText);
        return;
    }
    spawn(runTaskSearch(_queryText, ++_generation), "link picker task search");
}

QCoro::Task<void> TaskLinkPickerBody::runTaskSearch(QString query, int generation)
{
    // Only tasks have a search of their own; other kinds list nothing.
    const TaskLinkPickerTaskSearch search = _opts.taskSearch;
    if (_kind != QLatin1String("task") || !search || query.isEmpty()) {
        renderOptions(); // "No matching …" for the typed text
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    _searching = true;
    _searchFailed = false;
    renderOptions();
    std::optional<QList<Task>> found;
    try {
        QCoro::Task<std::optional<QList<Task>>> searching = search(query, kTaskSearchLimit);
        found = co_await std::move(searching);
    } catch (const std::exception&) {
        logCaughtFailure(logCategory("tasks.links"), "searching tasks to link", QtInfoMsg);
    }
    if (!alive || generation != _generation)
        co_return;
    _searching = false;
    // A failed search says so and offers a retry; it is not an empty result.
    _searchFailed = !found;
    _options.clear();
    for (const Task& task : found.value_or(QList<Task>())) {
        TaskLinkOption option;
        option.id = task->id;
        option.title = task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title;
        option.status = task->status;
        _options.append(std::move(option));
    }
    renderOptions();
}

QWidget* TaskLinkPickerBody::buildActions()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("taskLinkPickerActions"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    column->addLayout(row);
    column->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, bar));
    for (int i = 0; i < _opts.actions.size(); ++i) {
        const TaskLinkAction& action = _opts.actions.at(i);
        auto* button = new TaskLinkActionButton(action.label, action.icon, action.primary, bar);
        connect(button, &AppInteraction::tapped, this, [this, i] { runAction(i); });
        row->addWidget(button, 1);
        _actionButtons.append(button);
    }
    return bar;
}

void TaskLinkPickerBody::runAction(int index)
{
    if (index < 0 || index >= _opts.actions.size() || _running.contains(index))
        return;
    const TaskLinkAction action = _opts.actions.at(index);
    if (action.closesPicker) {
        // The picker is gone before the action runs; the run owns nothing of it.
        if (_route)
            _route->dismiss();
        if (action.run)
            spawn(action.run(), "link picker action");
        return;
    }
    spawn(runActionTask(index), "link picker action");
}

QCoro::Task<void> TaskLinkPickerBody::runActionTask(int index)
{
    const auto run = _opts.actions.at(index).run;
    if (!run)
        co_return;
    const AliveGuard alive = _alive.guard();
    _running.insert(index);
    _actionButtons.at(index)->setRunning(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = run();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        _running.remove(index);
        _actionButtons.at(index)->setRunning(false);
    }
    // The caller hears its action's failure; the button is usable again.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> TaskLinkPickerBody::runSearch(QString query, int generation)
{
    const AliveGuard alive = _alive.guard();
    const auto search = _opts.search;
    _searching = true;
    _searchFailed = false;
    renderOptions(); // the spinner while nothing is listed yet
    QList<TaskLinkOption> found;
    bool failed = false;
    try {
        found = co_await search(query);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!alive || generation != _generation)
        co_return;
    _searching = false;
    _searchFailed = failed;
    _options = found;
    renderOptions();
}

bool TaskLinkPickerBody::moveRowFocus(QObject* from, int step)
{
    QList<MenuRow*> rows;
    for (const QString& key : _rows->liveKeys()) {
        if (!key.startsWith(task_link_picker_detail::kOptionPrefix))
            continue;
        if (auto* row = _rows->rowForKey(key)->findChild<MenuRow*>(); row && row->isInteractive())
            rows.append(row);
    }
    const qsizetype at = rows.indexOf(static_cast<MenuRow*>(from));
    if (at < 0)
        return false;
    const qsizetype next = at + step;
    if (next < 0) {
        // Up from the first row goes back to the search.
        _search->editor()->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    if (next >= rows.size())
        return true;
    _rows->scrollToKey(task_link_picker_detail::kOptionPrefix + rows.at(next)->objectName().mid(
                           QStringLiteral("taskLinkOption-").size()));
    rows.at(next)->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TaskLinkPickerBody::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched != _search->editor() && qobject_cast<MenuRow*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && moveRowFocus(watched, key == Qt::Key_Down ? 1 : -1))
            return true;
    }
    // Down from the search field goes to the first row, when there is one.
    if (watched == _search->editor() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && !shownOptions().isEmpty()) {
        for (const QString& key : _rows->liveKeys()) {
            if (!key.startsWith(task_link_picker_detail::kOptionPrefix))
                continue;
            if (auto* row = _rows->rowForKey(key)->findChild<MenuRow*>()) {
                row->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TaskLinkPickerBody::loadMore()
{
    if (_paging)
        _paging->nearEnd();
}

void TaskLinkPickerBody::fillViewport()
{
    if (!_paging || !_paging->showsMoreRow() || _paging->moreFailed())
        return;
    const AliveGuard alive = _alive.guard();
    (void)_scheduler.singleShot(0, [this, alive] {
        if (!alive || !_rows)
            return;
        // Short pages are chained until the list can scroll.
        if (_rows->verticalScrollBar()->maximum() <= 0)
            loadMore();
    });
}

void TaskLinkPickerBody::renderHeader()
{
    const int added = addedCount();
    _addedLabel->setText(QString::number(added) + QStringLiteral(" added"));
    _addedLabel->setVisible(added > 0);
}

QWidget* TaskLinkPickerBody::optionRow(const QString& id) const
{
    auto* slot = static_cast<HeldRow*>(_rows->rowForKey(task_link_picker_detail::kOptionPrefix + id));
    return slot ? slot->content() : nullptr;
}

TaskLinkPickerBody::RowLook TaskLinkPickerBody::lookOf(const QString& id) const
{
    const bool linked = isLinked(id);
    // A linked row without a remove action cannot be chosen again.
    return {linked, !_locked.contains(id) && (!linked || _opts.onRemove)};
}

QWidget* TaskLinkPickerBody::buildStatus(QWidget* parent)
{
    const QString plural = pluralOf(_kind, _opts.noun);
    if (failed()) {
        auto* error = new TaskSectionError(QStringLiteral("Couldn't load ") + plural, searching(), parent);
        error->setObjectName(QStringLiteral("taskLinkPickerFailed"));
        connect(error, &TaskSectionError::retryRequested, this, [this] { retrySearch(); });
        return error;
    }
    if (searching()) {
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, line);
        spinner->setObjectName(QStringLiteral("taskLinkPickerLoading"));
        row->addWidget(spinner, 0, Qt::AlignCenter);
        return line;
    }
    QString empty;
    if (!_queryText.isEmpty())
        empty = QStringLiteral("No matching ") + plural;
    else if (_opts.search || _opts.searchPage)
        empty = _opts.emptyLabel.isEmpty() ? QStringLiteral("No ") + plural + QStringLiteral(" to show") : _opts.emptyLabel;
    else
        empty = QStringLiteral("Type to search…");
    auto* label = new ThemedLabel(empty, task_link_picker_detail::noteFont,
                                  [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    label->setObjectName(QStringLiteral("taskLinkPickerEmpty"));
    return label;
}

QWidget* TaskLinkPickerBody::buildRow(const QString& key, QWidget* parent)
{
    if (key == task_link_picker_detail::kStatusKey)
        return buildStatus(parent);
    if (key == task_link_picker_detail::kMoreKey) {
        if (!_paging)
            return nullptr;
        const AliveGuard alive = _alive.guard();
        return new TaskLinkPickerMoreRow(_paging->moreFailed(), [this, alive] {
            if (alive)
                _paging->retryMore();
        }, parent);
    }
    if (const auto section = _rowSections.constFind(key); section != _rowSections.constEnd())
        return new MenuLabel(*section, parent);
    const auto found = _rowOptions.constFind(key);
    if (found == _rowOptions.constEnd())
        return nullptr;
    const TaskLinkOption& option = *found;
    const RowLook look = lookOf(option.id);
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* row = new MenuRow(option.title, line);
    row->setObjectName(QStringLiteral("taskLinkOption-") + option.id);
    if (option.detail)
        row->setSubtitle(*option.detail);
    if (option.leading) {
        row->setLeading(*option.leading);
    } else if (option.status) {
        // The status icon's own drawing, shared by every row of the list.
        if (!_iconPainter)
            _iconPainter = std::make_shared<TaskIconPainter>();
        const std::shared_ptr<TaskIconPainter> icons = _iconPainter;
        const TaskStatus status = *option.status;
        row->setLeading(MenuMark::ofPainter(14, [icons, status](QPainter& p, const QRectF& box, const QColor&) {
            icons->paintStatus(p, box, status, currentTokens().brightness);
        }));
    } else if (option.vendorMark && isKnownSource(*option.vendorMark)) {
        // In the glyphs' column and keeping their width, its tint a little
        // larger than them so the product's mark reads.
        const QString vendor = *option.vendorMark;
        row->setLeading(MenuMark::ofPainter(14, [vendor](QPainter& p, const QRectF& box, const QColor&) {
            paintSourceMark(p, box.adjusted(-2, -2, 2, 2), vendor, 0.72);
        }));
        row->setToolTip(sourceTooltip(vendor, option.detail.value_or(QString())));
    } else {
        row->setLeading(MenuMark::ofGlyph(option.icon ? option.icon : task_link_picker_detail::glyphOf(_kind), 14));
    }
    if (look.linked)
        row->setTrailing(MenuMark::ofGlyph(task_link_picker_detail::kCheckGlyph, 14, currentTokens().colors.success));
    row->setSelected(look.linked);
    row->setRowEnabled(look.enabled);
    const QString id = option.id;
    connect(row, &AppInteraction::tapped, this, [this, id] { pick(id); });
    row->installEventFilter(this);
    layout->addWidget(row, 1);
    if (!option.badge.isEmpty()) {
        const AppTokens& tokens = currentTokens();
        auto* badge = new TagPill(option.badge, tokens.ink(50), tokens.ink(8), std::nullopt, {}, line);
        badge->setObjectName(QStringLiteral("taskLinkOptionBadge"));
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    return line;
}

bool TaskLinkPickerBody::renderAppendedPage()
{
    namespace d = task_link_picker_detail;
    const QList<TaskLinkOption>& options = shownOptions();
    if (!_paging || failed() || _renderedCount <= 0 || _renderedSerial != _paging->searchSerial()
        || options.size() <= _renderedCount)
        return false;
    // Only the new page's rows are keyed; the listed ones stand as they are.
    QStringList added;
    std::optional<QString> lastSection = options.at(_renderedCount - 1).section;
    for (qsizetype i = _renderedCount; i < options.size(); ++i) {
        const TaskLinkOption& option = options.at(i);
        const QString key = d::kOptionPrefix + option.id;
        if (_rowOptions.contains(key))
            continue;
        if (option.section && option.section != lastSection) {
            const QString heading = d::kSectionPrefix + *option.section + QLatin1Char('\n') + option.id;
            _rowSections.insert(heading, *option.section);
            added << heading;
        }
        lastSection = option.section;
        _rowOptions.insert(key, option);
        _rowLooks.insert(key, lookOf(option.id));
        added << key;
    }
    _renderedCount = options.size();
    const bool hadMore = _rows->contains(d::kMoreKey);
    const bool showsMore = _paging->showsMoreRow();
    QStringList changed;
    if (hadMore)
        _rows->insertKeys(_rows->count() - 1, added);
    else
        _rows->appendKeys(added);
    if (hadMore && !showsMore)
        _rows->removeKeys({d::kMoreKey});
    else if (!hadMore && showsMore)
        _rows->appendKeys({d::kMoreKey});
    if (showsMore && _shownMoreFailed != _paging->moreFailed())
        changed << d::kMoreKey;
    _shownMoreFailed = _paging->moreFailed();
    const QString last = _rows->keyAt(_rows->count() - 1);
    if (last != _lastKey) {
        if (_rows->contains(_lastKey))
            changed << _lastKey;
        changed << last;
        _lastKey = last;
    }
    if (!changed.isEmpty())
        _rows->keysChanged(changed);
    fillViewport();
    return true;
}

void TaskLinkPickerBody::renderOptions()
{
    renderHeader();
    if (renderAppendedPage())
        return;
    const QList<TaskLinkOption>& options = shownOptions();
    QStringList keys;
    QStringList changed;
    QHash<QString, TaskLinkOption> rowOptions;
    QHash<QString, QString> rowSections;
    QHash<QString, RowLook> rowLooks;
    if (failed() || options.isEmpty()) {
        // One line says why there is nothing to pick; it is built again each time.
        keys << task_link_picker_detail::kStatusKey;
        changed << task_link_picker_detail::kStatusKey;
    } else {
        std::optional<QString> lastSection;
        for (const TaskLinkOption& option : options) {
            const QString key = task_link_picker_detail::kOptionPrefix + option.id;
            if (rowOptions.contains(key))
                continue;
            if (option.section && option.section != lastSection) {
                const QString heading = task_link_picker_detail::kSectionPrefix + *option.section + QLatin1Char('\n') + option.id;
                rowSections.insert(heading, *option.section);
                keys << heading;
            }
            lastSection = option.section;
            const RowLook look = lookOf(option.id);
            if (const auto before = _rowOptions.constFind(key); before != _rowOptions.constEnd()) {
                if (!(*before == option) || _rowLooks.value(key) != look)
                    changed << key;
            }
            rowOptions.insert(key, option);
            rowLooks.insert(key, look);
            keys << key;
        }
        if (_paging && _paging->showsMoreRow()) {
            keys << task_link_picker_detail::kMoreKey;
            if (_shownMoreFailed != _paging->moreFailed())
                changed << task_link_picker_detail::kMoreKey;
            _shownMoreFailed = _paging->moreFailed();
        }
    }
    _rowOptions = std::move(rowOptions);
    _rowSections = std::move(rowSections);
    _rowLooks = std::move(rowLooks);
    const bool listed = !failed() && !options.isEmpty();
    _renderedCount = listed ? options.size() : 0;
    _renderedSerial = _paging ? _paging->searchSerial() : 0;
    // The last row has no gap under it: a new last row and the old one are built again.
    const QString lastBefore = std::exchange(_lastKey, keys.constLast());
    _rows->setKeys(keys);
    if (lastBefore != _lastKey) {
        if (_rows->contains(lastBefore))
            changed << lastBefore;
        changed << _lastKey;
    }
    if (!changed.isEmpty())
        _rows->keysChanged(changed);
    if (keys.constFirst() != task_link_picker_detail::kStatusKey)
        fillViewport();
}

void TaskLinkPickerBody::pick(const QString& id)
{
    if (_locked.contains(id))
        return;
    if (isLinked(id)) {
        if (!_opts.onRemove)
            return;
        const auto onRemove = _opts.onRemove;
        _added.remove(id);
        _removed.insert(id);
        renderOptions();
        onRemove(id);
        return;
    }
    const auto onPick = _onPick;
    if (_opts.closeOnSelect) {
        if (onPick)
            onPick(id);
        if (_route)
            _route->close(id);
        return;
    }
    _removed.remove(id);
    _added.insert(id);
    renderOptions();
    if (onPick)
        onPick(id);
}

namespace task_link_picker_detail {

QWidget* header(const QString& title, bool sheetForm, PanelRoute& route)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* text = AdaptivePanel::titleText(title);
    row->addWidget(text, 1);
    if (!sheetForm) {
        auto* close = new AppIconButton(glyphs::kX, QStringLiteral("Close"), bar);
        close->setObjectName(QStringLiteral("taskLinkPickerClose"));
        QPointer<PanelRoute> guarded(&route);
        QObject::connect(close, &AppInteraction::tapped, bar, [guarded] {
            if (guarded)
                guarded->dismiss();
        });
        row->addWidget(close);
    }
    return bar;
}

// Built outside the coroutine: its lambda copies the arguments.
PanelBuilder pickerBuilder(const QStringList& linkedIds, const QString& kind, const std::function<void(QString)>& onPick,
                           const TaskLinkPickerOptions& options, bool sheetForm, bool anchored)
{
    const QString title = TaskLinkPickerBody::titleOf(kind, options.title);
    return [linkedIds, kind, onPick, options, title, sheetForm, anchored](PanelRoute& route) -> QWidget* {
        auto* body = new TaskLinkPickerBody(linkedIds, kind, onPick, options, &route, nullptr, sheetForm);
        auto* panel = new AdaptivePanel(header(title, sheetForm, route), body, {},
                                        anchored ? kAnchoredWidth : kDialogWidth, 0, false, true);
        panel->setObjectName(QStringLiteral("taskLinkPickerPanel"));
        panel->setProperty("anchored", anchored);
        return panel;
    };
}

// The popover's fade-in, owned by the panel it fades.
class TaskLinkPickerFade final : public QObject
{
public:
    explicit TaskLinkPickerFade(QWidget* panel)
        : QObject(panel), _effect(new QGraphicsOpacityEffect(panel)), _opacity([this] { step(); })
    {
        _effect->setOpacity(0);
        panel->setGraphicsEffect(_effect);
        _opacity.jumpTo(0);
        _opacity.animateTo(1, currentTokens().motion.fastMs);
    }

private:
    void step()
    {
        _effect->setOpacity(_opacity.value());
        // Done: the effect goes, so the panel paints as it is.
        if (_opacity.value() >= 1.0)
            _effect->setEnabled(false);
    }

    QGraphicsOpacityEffect* _effect;
    AppTransition _opacity;
};

} // namespace task_link_picker_detail

QCoro::Task<void> TaskLinkPicker::show(QWidget* context, QStringList linkedIds, QString kind,
                                       std::function<void(QString)> onPick, TaskLinkPickerOptions options)
{
    QWidget* at = options.anchor ? options.anchor : context;
    const bool sheetForm = usesSheet(at);
    bool anchored = false;
    PanelRouteOptions routeOptions;
    if (!sheetForm && at && at->window() && at->isVisible() && at->width() > 0) {
        // Beside the control that asked, placed like a menu at the panel's real size.
        QPointer<QWidget> anchor(at);
        routeOptions.placeDialog = [anchor](const QSize& natural, const QRect& area) {
            if (!anchor)
                return QRect(area.topLeft(), natural.boundedTo(area.size()));
            const QWidget* host = anchor->window();
            const QRectF box(QPointF(anchor->mapTo(host, QPoint(0, 0))), QSizeF(anchor->size()));
            return placeAnchoredPanel(box, QSizeF(natural), QSizeF(area.size())).translated(area.topLeft());
        };
        routeOptions.followContentSize = true;
        anchored = true;
    }
    routeOptions.title = TaskLinkPickerBody::titleOf(kind, options.title);
    // A popover leaves the window as it is around it; its barrier is told as "Dismiss".
    if (anchored) {
        routeOptions.barrierColor = QColor(0, 0, 0, 0);
        routeOptions.title = QStringLiteral("Dismiss");
    }
    PanelRoute* route = PanelRoute::open(at, nullptr, routeOptions);
    if (!route->isFinished()) {
        QWidget* panel = task_link_picker_detail::pickerBuilder(linkedIds, kind, onPick, options, sheetForm, anchored)(*route);
        route->setContent(panel);
        if (anchored)
            new task_link_picker_detail::TaskLinkPickerFade(panel);
    }
    QCoro::Task<std::optional<std::any>> closed = route->result();
    co_await closed;
}

} // namespace tolvik
