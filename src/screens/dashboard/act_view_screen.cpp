#include "screens/dashboard/act_view_screen.h"

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "providers/dashboard/review_items_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/dashboard/review_card.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/date_picker.h"
#include "widgets/pickers/time_of_day_picker.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <any>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(actViewLog, "tolvik.dashboard.review")

constexpr char32_t kReviewEmptyGlyph = 0xE0F7;    // inbox
constexpr char32_t kReviewStatusGlyph = 0xE345;   // circle-dot
constexpr char32_t kReviewPriorityGlyph = 0xE070; // chevron-up
constexpr char32_t kReviewDueGlyph = 0xE063;      // calendar
constexpr char32_t kReviewMissionGlyph = 0xE180;  // target
constexpr char32_t kReviewDueActionGlyph = 0xE087; // clock
constexpr char32_t kReviewCurrencyGlyph = 0xE097; // coins
constexpr char32_t kReviewOpenGlyph = 0xE0B9;     // external-link
constexpr char32_t kReviewNoneGlyph = 0xE051;     // ban
constexpr char32_t kReviewLinkedGlyph = 0xE06C;   // check
constexpr qint64 kReviewDueDaysAhead = 730;
const QString kReviewTailKey = QStringLiteral("tail");

QString reviewDayKey(Instant at)
{
    return QStringLiteral("day:") + reviewLocalDay(at).toString(Qt::ISODate);
}

QString reviewDueText(const Task& task)
{
    return task->dueDate ? formatDatePattern(*task->dueDate, QStringLiteral("MMM d")) : QStringLiteral("Due date");
}

ReviewCardView reviewCardViewOf(const ReviewItem& item, const QHash<QString, QString>& titles)
{
    const Task& task = item.task;
    ReviewCardView view;
    view.assistantMade = isAssistantCreatedTask(task);
    view.timeText = formatDatePattern(item.createdAt, QStringLiteral("h:mm a"));
    view.title = task->title;
    view.description = task->description;
    ReviewChip status;
    status.name = QStringLiteral("status");
    status.glyph = kReviewStatusGlyph;
    status.text = displayName(task->status);
    status.tone = ReviewChip::Tone::status;
    status.status = task->status;
    view.chips.append(status);
    if (task->priority != TaskPriority::medium && task->priority != TaskPriority::none) {
        const bool low = task->priority == TaskPriority::low;
        view.chips.append(ReviewChip{QStringLiteral("priority"), kReviewPriorityGlyph, displayName(task->priority),
                                     low ? ReviewChip::Tone::primary : ReviewChip::Tone::warning});
    }
    if (task->dueDate)
        view.chips.append(ReviewChip{QStringLiteral("due"), kReviewDueGlyph,
                                     formatDatePattern(*task->dueDate, QStringLiteral("MMM d")),
                                     ReviewChip::Tone::secondaryText});
    if (task->knowledgeReward > 0)
        view.chips.append(ReviewChip{QStringLiteral("knowledge"), CurrencyTheme::get(QStringLiteral("knowledge"), Brightness::Light).icon,
                                     QString::number(task->knowledgeReward) + QLatin1Char('K'),
                                     ReviewChip::Tone::knowledge});
    if (!task->parentLinkIds.isEmpty()) {
        const auto found = titles.constFind(task->parentLinkIds.first());
        if (found != titles.constEnd())
            view.chips.append(ReviewChip{QStringLiteral("mission"), kReviewMissionGlyph, *found,
                                         ReviewChip::Tone::primary});
    }
    return view;
}

AppButton* reviewActionChip(const QString& label, char32_t glyph, const QString& name)
{
    auto* chip = new AppButton(label);
    chip->setObjectName(name);
    chip->setVariant(AppButtonVariant::outline);
    chip->setSize(AppButtonSize::sm);
    chip->setIcon(glyph);
    return chip;
}

// A spacer that keeps the last card clear of the floating composer.
class ReviewTail final : public QWidget
{
public:
    using QWidget::QWidget;
};

} // namespace

ReviewTaskEditor::ReviewTaskEditor(const Task& task, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewTaskEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _title = new AppInput(AppInputVariant::standard, 1, this);
    _title->setObjectName(QStringLiteral("reviewEditorTitle"));
    _title->setLabel(QStringLiteral("Title"));
    _title->setText(task->title);
    column->addWidget(_title);
    _description = new AppInput(AppInputVariant::standard, 3, this);
    _description->setObjectName(QStringLiteral("reviewEditorDescription"));
    _description->setLabel(QStringLiteral("Description"));
    _description->setText(task->description);
    column->addWidget(_description);
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _due = reviewActionChip(reviewDueText(task), kReviewDueActionGlyph, QStringLiteral("reviewEditorDue"));
    _mission = reviewActionChip(QStringLiteral("Mission"), kReviewMissionGlyph, QStringLiteral("reviewEditorMission"));
    _currency = reviewActionChip(QStringLiteral("Currency"), kReviewCurrencyGlyph, QStringLiteral("reviewEditorCurrency"));
    _open = reviewActionChip(QStringLiteral("Open"), kReviewOpenGlyph, QStringLiteral("reviewEditorOpen"));
    for (AppButton* chip : {_due, _mission, _currency, _open})
        row->addWidget(chip);
    row->addStretch(1);
    column->addWidget(actions);
    _save = new AppButton(QStringLiteral("Save"), this);
    _save->setObjectName(QStringLiteral("reviewEditorSave"));
    _save->setFullWidth(true);
    column->addWidget(_save);
}

ReviewCurrencyEditor::ReviewCurrencyEditor(const Task& task, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewCurrencyEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _knowledge = new AppInput(AppInputVariant::standard, 1, this);
    _knowledge->setObjectName(QStringLiteral("reviewCurrencyKnowledge"));
    _knowledge->setLabel(QStringLiteral("Knowledge Reward (K)"));
    _knowledge->setPrefixIcon(CurrencyTheme::get(QStringLiteral("knowledge"), Brightness::Light).icon);
    _knowledge->setText(QString::number(task->knowledgeReward));
    column->addWidget(_knowledge);
    _rating = new AppInput(AppInputVariant::standard, 1, this);
    _rating->setObjectName(QStringLiteral("reviewCurrencyRating"));
    _rating->setLabel(QStringLiteral("Gratification (1-5)"));
    _rating->setPrefixIcon(CurrencyTheme::get(QStringLiteral("gratification"), Brightness::Light).icon);
    if (task->gratificationRating)
        _rating->setText(QString::number(*task->gratificationRating));
    column->addWidget(_rating);
}

class ActViewScreen::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(ActViewScreen& screen) : _screen(screen) {}

    QString rowKind(const QString& key) const override
    {
        if (key.startsWith(u"day:"))
            return QStringLiteral("day");
        return key == kReviewTailKey ? QStringLiteral("tail") : QStringLiteral("card");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("day"))
            return new ReviewDayHeader(parent);
        if (kind == QLatin1String("tail"))
            return new ReviewTail(parent);
        auto* card = new ReviewCard(parent);
        ActViewScreen* screen = &_screen;
        const auto idOf = [screen, card]() -> QString {
            return screen->_list->keyForRow(card).mid(5);
        };
        QObject::connect(card, &ReviewCard::tapped, screen, [screen, idOf] { screen->openEditor(idOf()); });
        QObject::connect(card, &ReviewCard::keepRequested, screen, [screen, idOf] { screen->keep(idOf()); });
        QObject::connect(card, &ReviewCard::deleteRequested, screen, [screen, idOf] {
            spawn(screen->confirmDelete(idOf()), "review: confirming a delete");
        });
        return card;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        if (auto* header = dynamic_cast<ReviewDayHeader*>(row)) {
            header->setText(_screen.headerText(key));
            return;
        }
        if (auto* card = qobject_cast<ReviewCard*>(row))
            _screen.bindCard(card, key.mid(5));
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kReviewTailKey)
            return floatingComposerClearance(_screen.window() ? _screen.window()->width() : width);
        if (key.startsWith(u"task:") && _screen._removed.contains(key.mid(5)))
            return 0;
        return KeyedListDelegate::measureRow(row, key, width);
    }
    int estimateHeight(const QString& key, int) const override
    {
        if (key.startsWith(u"day:"))
            return 44;
        return key == kReviewTailKey ? 80 : 118;
    }

private:
    ActViewScreen& _screen;
};

ActViewScreen::ActViewScreen(StateContainer& state, QWidget* parent) : ActViewScreen(state, Hooks{}, parent) {}

ActViewScreen::ActViewScreen(StateContainer& state, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _hooks(std::move(hooks))
    , _clock(windowClock(state))
{
    setObjectName(QStringLiteral("actViewScreen"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    auto* emptyHolder = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(emptyHolder);
    _empty = new AppEmptyState(QStringLiteral("No tasks yet"), AppEmptyStateVariant::list, emptyHolder);
    _empty->setObjectName(QStringLiteral("reviewEmpty"));
    _empty->setIcon(kReviewEmptyGlyph);
    _empty->setMessage(QStringLiteral("Tasks and documents will appear here as you create them."));
    emptyColumn->addWidget(_empty, 0, Qt::AlignCenter);
    _stack->addWidget(emptyHolder);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("reviewList"));
    _list->setDelegate(std::make_unique<Delegate>(*this));
    _stack->addWidget(_list);

    listen(state.read(allReviewItemsProvider), this, [this](const QList<ReviewItem>& items) { apply(items); });
    apply(state.read(allReviewItemsProvider).state());
}

ActViewScreen::~ActViewScreen() = default;

bool ActViewScreen::showsEmpty() const
{
    return _stack->currentIndex() == 0;
}

void ActViewScreen::apply(const QList<ReviewItem>& items)
{
    _items = items;
    _rows = reviewRowsOf(_items);
    _titles.clear();
    _titles.reserve(_items.size());
    for (const ReviewItem& item : _items)
        _titles.insert(item.task->id, item.task->title);
    QSet<QString> held;
    _keys.clear();
    _keys.reserve(_rows.size() + 1);
    _itemOfKey.clear();
    _itemOfKey.reserve(_rows.size());
    QHash<QString, int> positions;
    positions.reserve(_rows.size() + 1);
    for (const ReviewRow& row : _rows) {
        const ReviewItem& item = _items[row.item];
        const QString key = row.kind == ReviewRow::Kind::header ? reviewDayKey(item.createdAt) : taskKey(item.task->id);
        if (_itemOfKey.contains(key))
            continue; // a repeated id shows once
        positions.insert(key, int(_keys.size()));
        _itemOfKey.insert(key, row.item);
        _keys.append(key);
        if (row.kind == ReviewRow::Kind::item)
            held.insert(item.task->id);
    }
    // A removed card the store dropped leaves with its task.
    _removed.intersect(held);
    if (!_keys.isEmpty()) {
        positions.insert(kReviewTailKey, int(_keys.size()));
        _keys.append(kReviewTailKey);
    }
    _list->setKeys(_keys, positions);
    _list->keysChanged(_list->liveKeys());
    _stack->setCurrentIndex(_items.isEmpty() ? 0 : 1);
}

QString ActViewScreen::headerText(const QString& key) const
{
    const auto found = _itemOfKey.constFind(key);
    if (found == _itemOfKey.constEnd())
        return {};
    return reviewDayHeader(_items[*found].createdAt, _clock.now());
}

void ActViewScreen::bindCard(ReviewCard* card, const QString& taskId)
{
    const auto found = _itemOfKey.constFind(taskKey(taskId));
    if (found == _itemOfKey.constEnd())
        return;
    card->bind(reviewCardViewOf(_items[*found], _titles));
    card->setVisible(!_removed.contains(taskId));
}

ReviewCard* ActViewScreen::cardFor(const QString& taskId) const
{
    return qobject_cast<ReviewCard*>(_list->rowForKey(taskKey(taskId)));
}

std::optional<Task> ActViewScreen::heldTask(const QString& taskId) const
{
    if (!_state)
        return std::nullopt;
    return _state->read(taskProvider).state().taskById(taskId);
}

void ActViewScreen::notify(const QString& text, int ms)
{
    showSnackNotice(this, _hooks.notice, text, ms);
}

void ActViewScreen::setRemoved(const QString& taskId, bool removed)
{
    if (removed)
        _removed.insert(taskId);
    else
        _removed.remove(taskId);
    _list->keyChanged(taskKey(taskId));
}

void ActViewScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_list->contains(kReviewTailKey))
        _list->rowHeightChanged(kReviewTailKey);
}

void ActViewScreen::keep(const QString& taskId)
{
    const std::optional<Task> task = heldTask(taskId);
    if (!task)
        return;
    // Keeping writes nothing: the card springs back.
    notify(QStringLiteral("Kept \"") + (*task)->title + QLatin1Char('"'), kKeptMs);
}

void ActViewScreen::openEditor(const QString& taskId)
{
    const std::optional<Task> held = heldTask(taskId);
    if (!held)
        return;
    QPointer<ActViewScreen> self(this);
    const Task task = *held;
    const PanelBuilder builder = [self, task](PanelRoute& route) -> QWidget* {
        auto* editor = new ReviewTaskEditor(task);
        QPointer<PanelRoute> guard(&route);
        QPointer<ReviewTaskEditor> fields(editor);
        const QString id = task->id;
        // Each action closes the sheet; what was typed is saved with it, never dropped.
        const auto typed = [fields, id, self]() -> std::optional<TaskPatchMap> {
            if (!fields || !self)
                return std::nullopt;
            const std::optional<Task> now = self->heldTask(id);
            return now ? reviewTypedPatch(*now, fields->titleField()->text(), fields->descriptionField()->text())
                       : std::nullopt;
        };
        const auto closeSheet = [guard] {
            if (guard)
                guard->dismiss();
        };
        QObject::connect(editor->saveButton(), &AppButton::tapped, editor, [self, fields, guard, id] {
            if (!self || !fields)
                return;
            const QString title = fields->titleField()->text().trimmed();
            if (title.isEmpty())
                return;
            const QString description = fields->descriptionField()->text().trimmed();
            if (guard)
                guard->dismiss();
            spawn(self->saveEditor(id, title, description), "review: saving a task");
        });
        QObject::connect(editor->dueButton(), &AppButton::tapped, editor, [self, typed, closeSheet, id] {
            const std::optional<TaskPatchMap> patch = typed();
            closeSheet();
            if (self)
                spawn(self->pickDueDate(id, patch), "review: picking a due date");
        });
        QObject::connect(editor->currencyButton(), &AppButton::tapped, editor, [self, typed, closeSheet, id] {
            const std::optional<TaskPatchMap> patch = typed();
            closeSheet();
            if (self)
                spawn(self->editCurrency(id, patch), "review: editing the currency");
        });
        QObject::connect(editor->missionButton(), &AppButton::tapped, editor, [self, typed, closeSheet, id] {
            const std::optional<TaskPatchMap> patch = typed();
            closeSheet();
            if (self)
                spawn(self->pickMission(id, patch), "review: picking a mission");
        });
        QObject::connect(editor->openButton(), &AppButton::tapped, editor, [self, typed, closeSheet, id] {
            const std::optional<TaskPatchMap> patch = typed();
            closeSheet();
            if (!self)
                return;
            if (patch)
                spawn(self->writePatch(id, *patch, QStringLiteral("Task updated")), "review: saving before opening");
            const QString location = taskRoute(id);
            if (self->_hooks.push)
                self->_hooks.push(location);
            else if (RouterView* router = routerViewAbove(self))
                router->push(location);
        });
        if (self)
            self->_editor = editor;
        return new AdaptivePanel(nullptr, editor, {}, 480, 0, false, true);
    };
    openAdaptivePanel(this, builder);
}

QCoro::Task<bool> ActViewScreen::writePatch(QString taskId, TaskPatchMap patch, QString confirmation)
{
    QPointer<ActViewScreen> self(this);
    QPointer<StateContainer> state(_state);
    if (!state)
        co_return false;
    bool applied = false;
    try {
        TaskWriteMessages messages;
        applied = co_await state->read(taskProvider)
                      .edits()
                      .updateTask(taskId, std::move(patch), std::nullopt, std::move(messages), false);
    } catch (...) {
        logCaughtFailure(actViewLog(), "writing a task from the review");
        if (self)
            self->notify(QStringLiteral("Error: ") + exceptionText(std::current_exception()));
        co_return false;
    }
    if (applied && self && !confirmation.isEmpty())
        self->notify(confirmation);
    co_return applied;
}

QCoro::Task<void> ActViewScreen::saveEditor(QString taskId, QString title, QString description)
{
    TaskPatchMap patch{{QStringLiteral("title"), Json(title.toStdString())},
                       {QStringLiteral("description"), Json(description.toStdString())}};
    (void)co_await writePatch(taskId, std::move(patch), QStringLiteral("Task updated"));
}

QCoro::Task<void> ActViewScreen::pickDueDate(QString taskId, std::optional<TaskPatchMap> typed)
{
    QPointer<ActViewScreen> self(this);
    const std::optional<Task> task = heldTask(taskId);
    if (!task)
        co_return;
    const QDateTime now = toLocalDateTime(_clock.now());
    const QDateTime due = (*task)->dueDate ? toLocalDateTime(*(*task)->dueDate) : now;
    // Nothing picked: what was typed is still saved.
    const auto saveTyped = [self, taskId, typed]() {
        if (self && typed)
            spawn(self->writePatch(taskId, *typed, QStringLiteral("Task updated")), "review: saving typed fields");
    };
    const std::optional<QDate> day =
        co_await showDatePicker(this, due.date(), now.date(), now.date().addDays(kReviewDueDaysAhead));
    if (!self)
        co_return;
    if (!day) {
        saveTyped();
        co_return;
    }
    const std::optional<QTime> time = co_await showTimeOfDayPicker(this, QTime(due.time().hour(), due.time().minute()));
    if (!self)
        co_return;
    if (!time) {
        saveTyped();
        co_return;
    }
    const QDateTime picked(*day, QTime(time->hour(), time->minute(), 0), localTimeZone());
    const std::optional<Instant> at = instantFromDateTime(picked);
    if (!at)
        co_return;
    TaskPatchMap patch = typed.value_or(TaskPatchMap{});
    patch.set(QStringLiteral("dueDate"), *at);
    (void)co_await writePatch(taskId, std::move(patch), QStringLiteral("Due date updated"));
}

QCoro::Task<void> ActViewScreen::editCurrency(QString taskId, std::optional<TaskPatchMap> typed)
{
    QPointer<ActViewScreen> self(this);
    const std::optional<Task> held = heldTask(taskId);
    if (!held)
        co_return;
    const Task task = *held;
    const PanelBuilder builder = [self, task](PanelRoute& route) -> QWidget* {
        auto* editor = new ReviewCurrencyEditor(task);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("reviewCurrencyCancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* save = new AppButton(QStringLiteral("Save"));
        save->setObjectName(QStringLiteral("reviewCurrencySave"));
        QPointer<PanelRoute> guard(&route);
        QPointer<ReviewCurrencyEditor> fields(editor);
        QObject::connect(cancel, &AppButton::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(save, &AppButton::tapped, save, [guard, fields] {
            if (!guard || !fields)
                return;
            // Refused input keeps the dialog open, without a word.
            if (std::optional<TaskPatchMap> patch =
                    reviewCurrencyPatch(fields->knowledgeField()->text(), fields->ratingField()->text()))
                guard->close(*patch);
        });
        if (self)
            self->_currencyEditor = editor;
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Edit Currency")), editor, {cancel, save}, 360,
                                 0, false, false);
    };
    const std::optional<TaskPatchMap> chosen = co_await showAdaptivePanel<TaskPatchMap>(this, builder);
    if (!self)
        co_return;
    if (!chosen) {
        if (typed)
            (void)co_await writePatch(taskId, *typed, QStringLiteral("Task updated"));
        co_return;
    }
    TaskPatchMap patch = typed.value_or(TaskPatchMap{});
    for (const auto& [key, value] : *chosen)
        patch.set(key, value);
    (void)co_await writePatch(taskId, std::move(patch), QStringLiteral("Currency updated"));
}

QCoro::Task<void> ActViewScreen::pickMission(QString taskId, std::optional<TaskPatchMap> typed)
{
    QPointer<ActViewScreen> self(this);
    QPointer<StateContainer> state(_state);
    const std::optional<Task> held = heldTask(taskId);
    if (!held || !state)
        co_return;
    if (typed)
        spawn(writePatch(taskId, *typed, QStringLiteral("Task updated")), "review: saving typed fields");
    const Task task = *held;
    const QList<Task> missions = reviewMissionsOf(state->read(taskProvider).state().tasks);
    if (missions.isEmpty()) {
        notify(QStringLiteral("No missions available"));
        co_return;
    }
    const PanelBuilder builder = [self, task, missions](PanelRoute& route) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("reviewMissionPicker"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QPointer<PanelRoute> guard(&route);
        const auto addRow = [&](const QString& label, char32_t glyph, const QString& result, bool linked) {
            auto* row = new AppButton(label, body);
            row->setObjectName(QStringLiteral("reviewMissionRow"));
            row->setVariant(AppButtonVariant::ghost);
            row->setFullWidth(true);
            row->setIcon(glyph);
            if (linked) {
                row->setTrailingIcon(kReviewLinkedGlyph);
                row->setForegroundColor(currentTokens().colors.mePrimary);
            }
            QObject::connect(row, &AppButton::tapped, row, [guard, result] {
                if (guard)
                    guard->close(result);
            });
            column->addWidget(row);
        };
        addRow(QStringLiteral("None"), kReviewNoneGlyph, QString(), false);
        for (const Task& mission : missions)
            addRow(mission->title, kReviewMissionGlyph, mission->id, task->parentLinkIds.contains(mission->id));
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("reviewMissionCancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppButton::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        if (self)
            self->_missionPicker = body;
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Select Mission")), body, {cancel}, 360, 0,
                                 false, false);
    };
    const std::optional<QString> picked = co_await showAdaptivePanel<QString>(this, builder);
    if (!self || !picked || !state)
        co_return;
    const std::optional<QString> leaving =
        task->parentLinkIds.isEmpty() ? std::nullopt : std::optional<QString>(task->parentLinkIds.first());
    const std::optional<QString> joining = picked->isEmpty() ? std::nullopt : std::optional<QString>(*picked);
    TaskNotifier& store = state->read(taskProvider);
    bool moved = false;
    try {
        TaskMoveOptions options;
        moved = co_await store.moves().moveHierarchy(taskId, leaving, joining, std::move(options));
    } catch (...) {
        logCaughtFailure(actViewLog(), "moving a task from the review");
        if (self)
            self->notify(QStringLiteral("Error: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (state)
        spawn(state->read(taskProvider).list().loadTasks(true), "review: reloading after a move");
    if (moved && joining && self)
        self->notify(QStringLiteral("Mission updated"));
}

QCoro::Task<void> ActViewScreen::confirmDelete(QString taskId)
{
    QPointer<ActViewScreen> self(this);
    const std::optional<Task> task = heldTask(taskId);
    if (!task)
        co_return;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        this, QStringLiteral("Delete Task?"),
        QStringLiteral("Are you sure you want to delete \"") + (*task)->title + QStringLiteral("\"?"),
        QStringLiteral("Delete"), options);
    if (!self || !confirmed)
        co_return;
    self->setRemoved(taskId, true);
    co_await self->deleteItem(taskId);
}

QCoro::Task<void> ActViewScreen::deleteItem(QString taskId)
{
    QPointer<ActViewScreen> self(this);
    QPointer<StateContainer> state(_state);
    if (!state)
        co_return;
    // The delete error is told even when the page has gone.
    const QPointer<QWidget> where(window());
    bool deleted = false;
    try {
        deleted = co_await state->read(taskProvider).trash().deleteTask(taskId);
    } catch (...) {
        logCaughtFailure(actViewLog(), "deleting a task from the review");
        const QString text = QStringLiteral("Error deleting: ") + exceptionText(std::current_exception());
        if (self) {
            self->setRemoved(taskId, false);
            self->notify(text);
        } else if (where) {
            showSnackNotice(where, {}, text, kNoticeMs);
        }
        co_return;
    }
    // Done: the store dropped it and says so with its undo. Refused: the card comes back.
    if (!deleted && self)
        self->setRemoved(taskId, false);
}

} // namespace tolvik
