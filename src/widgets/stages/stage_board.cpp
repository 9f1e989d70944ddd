#include "widgets/stages/stage_board.h"

#include "core/theme/app_tokens.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "models/stages/stage_progress.h"
#include "models/tasks/list/task_grouping.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/board/task_card.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/ui/text/themed_label.h"
#include "core/theme/apple_typography.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvik {

namespace stage_board {

double columnWidth(double available, int stages)
{
    if (stages <= 0)
        return kMinColumnWidth;
    const double shared = (available - 2 * kPadding - kColumnGap * std::max(0, stages - 1)) / stages;
    return std::max<double>(kMinColumnWidth, shared);
}

} // namespace stage_board

namespace {

const QString kMoreKey = QStringLiteral("\x01more");
constexpr double kDraggedOpacity = 0.4;

// The error mark over a card whose last move failed; passes the pointer through.
class StageCardMark final : public QWidget
{
public:
    explicit StageCardMark(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QColor red = tokens.color(ColorRole::Error);
        red.setAlphaF(0.6);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(red, 1));
        painter.setBrush(Qt::NoBrush);
        const double radius = AppRadii(tokens).radius2xl();
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

// One card in its column: the task card, the failed mark over it, the keyboard moves and the
// drag start (at once for a mouse, after 200 ms for touch).
class StageBoardCardEntry final : public QWidget
{
public:
    StageBoardCardEntry(StageBoard* board, QWidget* parent)
        : QWidget(parent), _board(board), _card(new TaskCard({}, this)), _mark(new StageCardMark(this))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A card has no focusable content of its own on the desktop: a click gives it the
        // keyboard, so Alt and the arrows move it.
        setFocusPolicy(Qt::ClickFocus);
        _card->installEventFilter(this);
        new FinePointerDraggable(_card, [this](QWidget*) {
            if (_board)
                _board->startDrag(this);
        });
        _touchTimer.setSingleShot(true);
        _touchTimer.setInterval(stage_board::kTouchDragDelayMs);
        connect(&_touchTimer, &QTimer::timeout, this, [this] {
            if (_board)
                _board->startDrag(this);
        });
        connect(_card, &TaskCard::tapped, this, [this] {
            if (_board && !_task->id.isEmpty())
                Q_EMIT _board->openRequested(_task->id);
        });
    }

    void bind(const Task& task, const QString& stage, bool highlighted, bool editable, const Clock* clock)
    {
        // The same record in the same place draws the same card.
        if (task.sharesRecordWith(_task) && stage == _stage && highlighted == marked() && editable == _editable
            && !_task->id.isEmpty())
            return;
        _task = task;
        _stage = stage;
        _editable = editable;
        setObjectName(QStringLiteral("stage-card-") + task->id);
        TaskCardInputs inputs;
        inputs.task = task;
        inputs.statusInMeta = true;
        inputs.clock = clock;
        _card->setInputs(std::move(inputs));
        _card->setCursor(editable ? Qt::OpenHandCursor : Qt::PointingHandCursor);
        _mark->setVisible(highlighted);
        setFocusPolicy(editable ? Qt::ClickFocus : Qt::NoFocus);
        place();
    }
    void unbind()
    {
        _touchTimer.stop();
        setObjectName(QString());
        _task = Task();
        _stage.clear();
        setDragging(false);
    }

    const Task& task() const { return _task; }
    const QString& stage() const { return _stage; }
    TaskCard* card() const { return _card; }
    bool marked() const { return _mark->isVisible(); }
    bool isDragging() const { return _dragging; }
    void setDragging(bool dragging)
    {
        _dragging = dragging;
        if (!dragging) {
            _card->setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = new QGraphicsOpacityEffect(_card);
        effect->setOpacity(kDraggedOpacity);
        _card->setGraphicsEffect(effect);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _card->heightForWidth(width); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->isAutoRepeat() && _board && !_task->id.isEmpty() && _editable
            && _board->cardKey(_task->id, _stage, event->key(), event->modifiers().testFlag(Qt::AltModifier))) {
            event->accept();
            return;
        }
        event->ignore();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _card) {
            switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton && !isFinePointer(mouse))
                    _touchTimer.start();
                break;
            }
            case QEvent::MouseButtonRelease:
                _touchTimer.stop();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        const int h = _card->heightForWidth(width());
        _card->setGeometry(0, 0, width(), h);
        _mark->setGeometry(0, 0, width(), h);
        _mark->raise();
    }

    QPointer<StageBoard> _board;
    TaskCard* _card;
    StageCardMark* _mark;
    Task _task;
    QString _stage;
    bool _editable = false;
    bool _dragging = false;
    QTimer _touchTimer;
};

namespace {

// A column's frame: the drop target, filled faintly while a dragged card hovers over it.
class StageColumnFrame final : public QWidget
{
public:
    StageColumnFrame(StageBoard* board, QString stage, QWidget* parent)
        : QWidget(parent), _board(board), _stage(std::move(stage)), _fade(new QVariantAnimation(this))
    {
        setAcceptDrops(true);
        _fade->setDuration(currentTokens().motion.fastMs);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _amount = value.toDouble();
            update();
        });
    }

    void setHovered(bool hovered)
    {
        const double target = hovered ? 1.0 : 0.0;
        _fade->stop();
        // Nothing animates unseen.
        if (!isVisible()) {
            _amount = target;
            update();
            return;
        }
        _fade->setStartValue(_amount);
        _fade->setEndValue(target);
        _fade->start();
    }
    double hoverAmount() const { return _amount; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_amount <= 0)
            return;
        const AppTokens& tokens = currentTokens();
        QColor fill = tokens.ink(InkStep::ink05);
        fill.setAlphaF(fill.alphaF() * _amount);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const double radius = AppRadii(tokens).radiusXl();
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        const std::optional<QString> id = draggedTaskId(event->mimeData());
        if (id && _board->dragEnter(_stage, *id))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (_board->hoveredStage() == _stage)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { _board->dragLeave(_stage); }
    void dropEvent(QDropEvent* event) override
    {
        const std::optional<QString> id = draggedTaskId(event->mimeData());
        if (id && _board->drop(_stage, *id))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    StageBoard* _board;
    QString _stage;
    QVariantAnimation* _fade;
    double _amount = 0;
};

// The end of a column with a further page: "Load more", busy while that page loads.
class StageMoreRow final : public QWidget
{
public:
    explicit StageMoreRow(QWidget* parent) : QWidget(parent), _button(new AppButton(QStringLiteral("Load more"), this))
    {
        _button->setObjectName(QStringLiteral("stage-board-load-more"));
        _button->setVariant(AppButtonVariant::ghost);
        _button->setSize(AppButtonSize::sm);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(_button);
        row->addStretch(1);
    }
    AppButton* button() const { return _button; }

private:
    AppButton* _button;
};

} // namespace

namespace {

// A card in or out at one place (what a move does to its two columns) patches the list instead
// of handing it every key again; false when the change is anything else.
bool stageBoardPatchKeys(KeyedList& list, const QStringList& keys)
{
    const int count = list.count();
    if (qAbs(keys.size() - count) != 1 || count == 0)
        return false;
    int first = 0;
    const int shorter = int(std::min<qsizetype>(keys.size(), count));
    while (first < shorter && list.keyAt(first) == keys[first])
        ++first;
    if (keys.size() > count) {
        for (int i = first; i < count; ++i)
            if (list.keyAt(i) != keys[i + 1])
                return false;
        list.insertKeys(first, {keys[first]});
        return true;
    }
    for (int i = first; i < int(keys.size()); ++i)
        if (list.keyAt(i + 1) != keys[i])
            return false;
    list.removeKeys({list.keyAt(first)});
    return true;
}

} // namespace

struct StageBoard::Column
{
    ~Column() { delete frame; }

    StageDefinition stage;
    QList<Task> cards;
    QHash<QString, int> positions;
    StageColumnState columnState;
    StageColumnFrame* frame = nullptr;
    TaskGroupHeader* header = nullptr;
    QWidget* failedRow = nullptr;
    KeyedList* list = nullptr;

    QStringList keys() const
    {
        QStringList keys;
        keys.reserve(cards.size() + 1);
        for (const Task& task : cards)
            keys.append(task->id);
        if (columnState.hasMore)
            keys.append(kMoreKey);
        return keys;
    }
};

namespace {

class StageCardDelegate final : public KeyedListDelegate
{
public:
    using Bind = std::function<void(QWidget*, const QString&)>;
    StageCardDelegate(StageBoard* board, Bind bind) : _board(board), _bind(std::move(bind)) {}

    QString rowKind(const QString& key) const override
    {
        return key == kMoreKey ? QStringLiteral("more") : QStringLiteral("card");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QStringLiteral("more"))
            return new StageMoreRow(parent);
        return new StageBoardCardEntry(_board, parent);
    }
    void bindRow(QWidget* row, const QString& key) override { _bind(row, key); }
    void unbindRow(QWidget* row, const QString&) override
    {
        if (auto* entry = dynamic_cast<StageBoardCardEntry*>(row))
            entry->unbind();
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kMoreKey)
            return row->sizeHint().height() + stage_board::kCardGap;
        return row->heightForWidth(width) + stage_board::kCardGap;
    }
    int estimateHeight(const QString& key, int) const override { return key == kMoreKey ? 40 : 104; }

private:
    StageBoard* _board;
    Bind _bind;
};

} // namespace

StageBoard::StageBoard(QWidget* parent, const Clock* clock)
    : QWidget(parent), _clock(clock), _scroll(new QScrollArea(this)), _row(new QWidget)
{
    setObjectName(QStringLiteral("stageBoard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(false);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidget(_row);
    _scroll->viewport()->installEventFilter(this);
    _scroll->viewport()->setAutoFillBackground(false);
    _row->setAutoFillBackground(false);
}

StageBoard::~StageBoard() = default;

void StageBoard::setCanEdit(std::function<bool(const Task&)> canEdit)
{
    _canEdit = std::move(canEdit);
    for (const auto& column : _columns)
        column->list->keysChanged(column->keys());
}

bool StageBoard::canEdit(const Task& task) const
{
    return !_canEdit || _canEdit(task);
}

void StageBoard::setInputs(StageBoardInputs inputs)
{
    const bool sameStages = inputs.group.stages == _inputs.group.stages && !_columns.empty();
    const QSet<QString> oldHighlighted = _inputs.highlighted;
    _inputs = std::move(inputs);
    if (!sameStages) {
        rebuildColumns();
        return;
    }
    for (const auto& column : _columns) {
        const QList<Task> cards = _inputs.columns.value(column->stage.key);
        const StageColumnState state = _inputs.columnStates.value(column->stage.key);
        const bool changed = !cards.isSharedWith(column->cards) && cards != column->cards;
        if (changed || state != column->columnState) {
            fillColumn(*column);
            continue;
        }
        // Only the marks moved: rebind the cards whose mark changed.
        QStringList marked;
        for (const Task& task : column->cards)
            if (oldHighlighted.contains(task->id) != _inputs.highlighted.contains(task->id))
                marked.append(task->id);
        if (!marked.isEmpty())
            column->list->keysChanged(marked);
    }
}

QWidget* StageBoard::columnWidget(const QString& stage) const
{
    for (const auto& column : _columns)
        if (column->stage.key == stage)
            return column->frame;
    return nullptr;
}

KeyedList* StageBoard::columnList(const QString& stage) const
{
    for (const auto& column : _columns)
        if (column->stage.key == stage)
            return column->list;
    return nullptr;
}

int StageBoard::shownColumnWidth() const
{
    return _columns.empty() ? 0 : _columns.front()->frame->width();
}

std::optional<QString> StageBoard::columnOf(const QString& taskId) const
{
    for (const StageDefinition& stage : _inputs.group.stages) {
        const auto cards = _inputs.columns.constFind(stage.key);
        if (cards == _inputs.columns.cend())
            continue;
        for (const Task& task : *cards)
            if (task->id == taskId)
                return stage.key;
    }
    return std::nullopt;
}

std::optional<Task> StageBoard::taskById(const QString& taskId) const
{
    const std::optional<QString> stage = columnOf(taskId);
    if (!stage)
        return std::nullopt;
    for (const Task& task : _inputs.columns.value(*stage))
        if (task->id == taskId)
            return task;
    return std::nullopt;
}

bool StageBoard::dragEnter(const QString& stage, const QString& taskId)
{
    // Its own column refuses it; a task in no column is taken.
    if (columnOf(taskId) == stage)
        return false;
    setHovered(stage);
    return true;
}

void StageBoard::dragLeave(const QString& stage)
{
    if (_hovered == stage)
        setHovered(std::nullopt);
}

bool StageBoard::drop(const QString& stage, const QString& taskId)
{
    setHovered(std::nullopt);
    const std::optional<QString> from = columnOf(taskId);
    if (!from || *from == stage)
        return false;
    const std::optional<Task> task = taskById(taskId);
    Q_EMIT moveRequested(*task, *from, stage);
    return true;
}

bool StageBoard::cardKey(const QString& taskId, const QString& stage, int key, bool alt)
{
    const std::optional<Task> task = taskById(taskId);
    if (!task || !canEdit(*task))
        return false;
    const std::optional<QString> to = stageForKey(_inputs.group, stage, Qt::Key(key), alt);
    if (!to)
        return false;
    Q_EMIT moveRequested(*task, stage, *to);
    return true;
}

void StageBoard::setHovered(std::optional<QString> stage)
{
    if (stage == _hovered)
        return;
    const std::optional<QString> old = std::exchange(_hovered, std::move(stage));
    for (const auto& column : _columns) {
        if (old == column->stage.key)
            column->frame->setHovered(false);
        if (_hovered == column->stage.key)
            column->frame->setHovered(true);
    }
}

void StageBoard::rebuildColumns()
{
    _columns.clear();
    _hovered.reset();
    for (const StageDefinition& stage : _inputs.group.stages) {
        auto column = std::make_unique<Column>();
        column->stage = stage;
        Column* c = column.get();
        c->frame = new StageColumnFrame(this, stage.key, _row);
        c->frame->setObjectName(QStringLiteral("stage-column-") + stage.key);
        c->frame->setAccessibleName(stage.name + QStringLiteral(" column"));
        auto* content = new QVBoxLayout(c->frame);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(stage_board::kCardGap);
        c->header = new TaskGroupHeader(TaskGroup{stage.key, stage.name, TaskGroupBy::none, {}, {}}, {}, c->frame);
        content->addWidget(c->header);
        // The fault of a column that could not be read is said in it, with its retry.
        c->failedRow = new QWidget(c->frame);
        c->failedRow->setObjectName(QStringLiteral("stage-column-failed"));
        auto* failed = new QHBoxLayout(c->failedRow);
        failed->setContentsMargins(4, 0, 0, 0);
        failed->addWidget(new ThemedLabel(
            QStringLiteral("Couldn't load"),
            [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().color(ColorRole::Error); }, c->failedRow));
        auto* retry = new AppButton(QStringLiteral("Retry"), c->failedRow);
        retry->setObjectName(QStringLiteral("stage-column-retry"));
        retry->setVariant(AppButtonVariant::ghost);
        retry->setSize(AppButtonSize::xs);
        const QString key = stage.key;
        connect(retry, &AppInteraction::tapped, this, [this, key] { Q_EMIT retryRequested(key); });
        failed->addWidget(retry);
        failed->addStretch(1);
        c->failedRow->hide();
        content->addWidget(c->failedRow);
        c->list = new KeyedList(c->frame);
        c->list->setFrameShape(QFrame::NoFrame);
        c->list->viewport()->setAutoFillBackground(false);
        content->addWidget(c->list, 1);
        QPointer<StageBoard> self(this);
        auto bind = [self, c](QWidget* row, const QString& rowKey) {
            if (!self)
                return;
            if (auto* more = dynamic_cast<StageMoreRow*>(row)) {
                more->button()->setLoading(c->columnState.loading);
                more->button()->setEnabled(!c->columnState.loading);
                QObject::disconnect(more->button(), &AppInteraction::tapped, nullptr, nullptr);
                const QString stageKey = c->stage.key;
                QObject::connect(more->button(), &AppInteraction::tapped, more, [self, c, stageKey] {
                    if (self && !c->columnState.loading)
                        Q_EMIT self->loadMoreRequested(stageKey);
                });
                return;
            }
            auto* entry = dynamic_cast<StageBoardCardEntry*>(row);
            const int position = c->positions.value(rowKey, -1);
            if (!entry || position < 0)
                return;
            const Task& task = c->cards[position];
            entry->bind(task, c->stage.key, self->_inputs.highlighted.contains(task->id), self->canEdit(task),
                        self->_clock);
        };
        c->list->setDelegate(std::make_unique<StageCardDelegate>(this, bind));
        c->frame->show();
        _columns.push_back(std::move(column));
    }
    for (const auto& column : _columns)
        fillColumn(*column);
    layoutColumns();
}

void StageBoard::fillColumn(Column& c)
{
    const QList<Task> cards = _inputs.columns.value(c.stage.key);
    const StageColumnState state = _inputs.columnStates.value(c.stage.key);
    const bool countChanged = cards.size() != c.cards.size() || !c.header;
    c.cards = cards;
    c.columnState = state;
    c.positions.clear();
    c.positions.reserve(c.cards.size());
    for (qsizetype i = 0; i < c.cards.size(); ++i)
        c.positions.insert(c.cards[i]->id, int(i));
    if (countChanged || c.header->count() != c.cards.size()) {
        auto* header = new TaskGroupHeader(TaskGroup{c.stage.key, c.stage.name, TaskGroupBy::none, c.cards, {}}, {},
                                           c.frame);
        delete static_cast<QVBoxLayout*>(c.frame->layout())->replaceWidget(c.header, header);
        delete c.header;
        c.header = header;
    }
    c.failedRow->setVisible(state.failed);
    const QStringList keys = c.keys();
    if (!stageBoardPatchKeys(*c.list, keys))
        c.list->setKeys(keys, c.positions);
    c.list->keysChanged(c.list->liveKeys());
}

void StageBoard::layoutColumns()
{
    const int n = int(_columns.size());
    const int viewWidth = width();
    const int viewHeight = _scroll->viewport()->height();
    const int columnWidth = int(stage_board::columnWidth(viewWidth, n));
    const int columnHeight =
        viewHeight > 0 ? std::max(0, viewHeight - 2 * stage_board::kPadding) : stage_board::kUnboundedHeight;
    const int rowWidth = 2 * stage_board::kPadding + n * columnWidth + std::max(0, n - 1) * stage_board::kColumnGap;
    _row->resize(std::max(rowWidth, viewWidth), std::max(viewHeight, columnHeight + 2 * stage_board::kPadding));
    for (int i = 0; i < n; ++i)
        _columns[size_t(i)]->frame->setGeometry(
            stage_board::kPadding + i * (columnWidth + stage_board::kColumnGap), stage_board::kPadding, columnWidth,
            columnHeight);
}

void StageBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

bool StageBoard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        layoutColumns();
    return QWidget::eventFilter(watched, event);
}

QPixmap StageBoard::dragImageFor(const Task& task) const
{
    TaskCardInputs inputs;
    inputs.task = task;
    inputs.statusInMeta = true;
    inputs.tappable = false;
    inputs.clock = _clock;
    TaskCard copy(inputs);
    copy.resize(stage_board::kMinColumnWidth, copy.heightForWidth(stage_board::kMinColumnWidth));
    const AppTokens& tokens = currentTokens();
    return raisedDragImage(copy, tokens.color(ColorRole::Surface), AppRadii(tokens).radius2xl(), AppShadows::lg())
        .pixmap;
}

void StageBoard::startDrag(StageBoardCardEntry* entry)
{
    if (entry->task()->id.isEmpty() || !canEdit(entry->task()))
        return;
    const Task task = entry->task();
    QPointer<StageBoardCardEntry> source(entry);
    auto* drag = new QDrag(entry);
    drag->setMimeData(taskDragMimeData(task->id));
    const QPixmap pixmap = dragImageFor(task);
    drag->setPixmap(pixmap);
    const QPoint grabbed = entry->mapFromGlobal(QCursor::pos());
    drag->setHotSpot(QPoint(std::clamp(grabbed.x(), 0, stage_board::kMinColumnWidth - 1), std::max(0, grabbed.y())));
    entry->setDragging(true);
    drag->exec(Qt::MoveAction);
    if (source)
        source->setDragging(false);
    setHovered(std::nullopt);
}

} // namespace tolvik

#include "moc_stage_board.cpp"
