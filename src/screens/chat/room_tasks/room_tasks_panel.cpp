#include "screens/chat/room_tasks/room_tasks_panel.h"

#include "core/colors/status_hue.h"
#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "models/linked_work_views/room_tasks_view.h"
#include "models/tasks/list/task_colors.h"
#include "providers/auth/signed_in_user.h"
#include "providers/linked_work_state/room_task_status.h"
#include "providers/linked_work_state/room_tasks.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/source_label.h"
#include "widgets/panels/panel_route.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/glyph_label.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <any>

namespace tolvik {

namespace {

constexpr char32_t kRoomTasksHeaderGlyph = 0xE07C; // check-circle
constexpr char32_t kRoomTasksOpenGlyph = 0xE0B9; // external-link
const QString kOnlyAssignees = QStringLiteral("Only assignees can change status");
const QString kOnlyAssigneesTap = QStringLiteral("Only assignees can change this task's status");

Brightness brightnessNow()
{
    return currentTokens().brightness;
}

QColor tint(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A thin bar filled to a fraction.
class RoomTasksBar : public QWidget
{
public:
    RoomTasksBar(double fraction, QColor fill, QWidget* parent = nullptr)
        : QWidget(parent), _fraction(std::clamp(fraction, 0.0, 1.0)), _fill(std::move(fill))
    {
        setFixedHeight(4);
    }
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(10));
        painter.drawRoundedRect(rect(), 2, 2);
        painter.setBrush(_fill);
        painter.drawRoundedRect(QRectF(0, 0, width() * _fraction, height()), 2, 2);
    }

private:
    double _fraction;
    QColor _fill;
};

// A small tag on a rounded ground; tappable ones run `onTap`. Painted, not styled: a room's
// cards are many.
class RoomTasksChip : public QLabel
{
public:
    RoomTasksChip(const QString& text, const QColor& ink, const QColor& ground, QWidget* parent = nullptr)
        : QLabel(text, parent), _ground(ground)
    {
        setTextFormat(Qt::PlainText);
        setFont(AppleTypography::captionStyle().toFont());
        setContentsMargins(6, 1, 6, 1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, ink);
        setPalette(palette);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(_ground);
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        QLabel::paintEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (onTap && event->button() == Qt::LeftButton) {
            event->accept();
            onTap();
            return;
        }
        QLabel::mouseReleaseEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A chip that takes taps keeps the press from the card.
        if (onTap)
            event->accept();
        else
            QLabel::mousePressEvent(event);
    }

private:
    QColor _ground;
};

class RoomTasksCard : public QWidget
{
public:
    explicit RoomTasksCard(std::function<void()> open, QWidget* parent = nullptr)
        : QWidget(parent), _open(std::move(open)), _ground(currentTokens().ink(5))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_ground);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _open) {
            const auto open = _open;
            open();
        }
    }

private:
    std::function<void()> _open;
    QColor _ground;
};

QLabel* smallLabel(const QString& text, const QColor& ink, const QString& key = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::captionStyle().toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

} // namespace

RoomTasksPanel::RoomTasksPanel(StateContainer& state, RoomTasksPanelConfig config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("room-tasks-panel"));
    setMaximumWidth(kMaxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto* handle = new QWidget;
    handle->setObjectName(QStringLiteral("room-tasks-handle"));
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(currentTokens().ink(20).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* headerIcon = new GlyphLabel(kRoomTasksHeaderGlyph, 16, [] { return currentTokens().ink(60); });
    headerIcon->setBoxSize(QSize(18, 18));
    header->addWidget(headerIcon);
    _title = new QLabel(roomTasksTitle(_config.roomName));
    _title->setObjectName(QStringLiteral("room-tasks-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(AppleTypography::chatH3Style().toFont());
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(_title, 1);
    column->addLayout(header);
    _figures = smallLabel(QString(), currentTokens().ink(50), QStringLiteral("room-tasks-figures"));
    column->addWidget(_figures);
    auto* barHolder = new QWidget;
    barHolder->setObjectName(QStringLiteral("room-tasks-progress"));
    barHolder->setLayout(new QVBoxLayout);
    barHolder->layout()->setContentsMargins(0, 0, 0, 0);
    _bar = barHolder;
    column->addWidget(_bar);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(currentTokens().ink(10).name(QColor::HexArgb)));
    column->addWidget(divider);

    auto* scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= _scroll->verticalScrollBar()->maximum() - 240)
            showMoreCards();
    });
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* bodyHolder = new QWidget;
    bodyHolder->setAutoFillBackground(false);
    _body = new QVBoxLayout(bodyHolder);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(8);
    scroll->setWidget(bodyHolder);
    column->addWidget(scroll, 1);

    QPointer<RoomTasksPanel> self(this);
    _chain = new RoomTaskStatusChain(_config.send ? _config.send : roomTaskStatusSendOf(state), this);
    connect(_chain, &RoomTaskStatusChain::shown, this,
            [this](const QString& taskId, TaskStatus status) { setStatus(taskId, status); });
    connect(_chain, &RoomTaskStatusChain::failed, this, [this](const QString&, const QString& message) { say(message); });

    const QString roomId = _config.roomId;
    _watch = ComputedNotifier<RoomTasksState>::create(state,
                                                      [roomId](Watch& w) { return w.watch(roomTasksProvider(roomId)); });
    _listener = listen(*_watch, this, [this](const RoomTasksState& next) { adopt(next); });
    adopt(_watch->state());
}

QSize RoomTasksPanel::sizeHint() const
{
    const QSize base = QWidget::sizeHint();
    int body = 0;
    if (_scroll && _scroll->widget()) {
        // Wrapped titles and descriptions are as tall as the panel's width makes them.
        QWidget* content = _scroll->widget();
        const int across = (this->width() > 0 ? this->width() : kMaxWidth) - 32;
        body = content->hasHeightForWidth() ? content->heightForWidth(across) : content->sizeHint().height();
        body += 2 * _scroll->frameWidth();
    }
    const int shownBody = _scroll ? _scroll->sizeHint().height() : 0;
    return QSize(kMaxWidth, base.height() - shownBody + std::max(body, 48));
}

void RoomTasksPanel::paintEvent(QPaintEvent*)
{
    // The surface with its top corners rounded; the sheet around it is transparent.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTokens().color(ColorRole::Surface));
    const QRectF box(rect());
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(box, 16, 16);
    path.addRect(box.adjusted(0, 16, 0, 0));
    painter.drawPath(path.simplified());
}

RoomTasksPanel::~RoomTasksPanel()
{
    disconnect(_listener);
    if (_watch)
        _watch->dispose();
}

QString RoomTasksPanel::titleText() const
{
    return _title->text();
}

QString RoomTasksPanel::figuresText() const
{
    return _figures->isVisible() || !_figures->isHidden() ? _figures->text() : QString();
}

bool RoomTasksPanel::showsLoadError() const
{
    return _loadFailed && _tasks.isEmpty();
}

QWidget* RoomTasksPanel::cardOf(const QString& taskId) const
{
    return _cards.value(taskId);
}

Instant RoomTasksPanel::now() const
{
    if (_config.clock)
        return _config.clock->now();
    return _state ? windowNow(*_state) : Instant();
}

std::optional<QString> RoomTasksPanel::userId() const
{
    if (_config.userId)
        return _config.userId;
    return _state ? sessionUserId(*_state) : std::nullopt;
}

void RoomTasksPanel::adopt(const RoomTasksState& state)
{
    if (state.data) {
        _tasks = state.data->tasks;
        _counts = state.data->counts;
        _loading = false;
        _loadFailed = false;
        for (const Task& task : _tasks)
            _chain->adopted(task->id, task->status);
    } else if (state.error) {
        // A failed load without data: said, with a way to try again.
        _loading = false;
        _loadFailed = true;
    } else {
        return;
    }
    render();
}

void RoomTasksPanel::render()
{
    renderFigures();
    renderBody();
}

void RoomTasksPanel::renderFigures()
{
    const RoomTasksFigures figures = roomTasksFigures(_tasks);
    const QString line = roomTasksFiguresLine(figures);
    _figures->setText(line);
    _figures->setHidden(line.isEmpty());
    while (QLayoutItem* item = _bar->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (figures.total > 0)
        _bar->layout()->addWidget(
            new RoomTasksBar(figures.percent / 100.0, statusHueColor(StatusHue::green, brightnessNow())));
    _bar->setHidden(figures.total == 0);
}

void RoomTasksPanel::renderBody()
{
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _cards.clear();
    if (_loading) {
        auto* spinner = smallLabel(QStringLiteral("Loading…"), currentTokens().ink(40), QStringLiteral("room-tasks-loading"));
        _body->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (showsLoadError()) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("room-tasks-error"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(smallLabel(QStringLiteral("Could not load tasks"), currentTokens().ink(50)));
        auto* retry = new SmallButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("room-tasks-retry"));
        QPointer<StateContainer> state = _state;
        const QString roomId = _config.roomId;
        connect(retry, &AppInteraction::tapped, this, [this, state, roomId] {
            if (!state)
                return;
            _loading = true;
            render();
            state->read(roomTasksProvider(roomId)).refresh();
        });
        row->addWidget(retry);
        row->addStretch(1);
        _body->addWidget(box);
    } else if (_tasks.isEmpty()) {
        _body->addWidget(
            smallLabel(QStringLiteral("No tasks linked to this channel yet"), currentTokens().ink(50), QStringLiteral("room-tasks-empty")));
    } else {
        const int count = std::min<int>(int(_tasks.size()), _cardLimit);
        for (int i = 0; i < count; ++i) {
            QWidget* made = card(_tasks[i]);
            _cards.insert(_tasks[i]->id, made);
            _body->addWidget(made);
        }
    }
    _body->addStretch(1);
    // The sheet follows the panel's height; the scroll area's own hint moved with the cards.
    layout()->invalidate();
    updateGeometry();
    if (parentWidget())
        parentWidget()->updateGeometry();
}

void RoomTasksPanel::showMoreCards()
{
    if (_loading || _cards.size() >= _tasks.size())
        return;
    const int from = int(_cards.size());
    _cardLimit = from + kCardBatch;
    const int to = std::min<int>(int(_tasks.size()), _cardLimit);
    // Before the closing stretch.
    const int at = _body->count() - 1;
    for (int i = from; i < to; ++i) {
        QWidget* made = card(_tasks[i]);
        _cards.insert(_tasks[i]->id, made);
        _body->insertWidget(at + (i - from), made);
    }
}

QWidget* RoomTasksPanel::card(const Task& task)
{
    const QString taskId = task->id;
    QPointer<RoomTasksPanel> self(this);
    auto* card = new RoomTasksCard([self, taskId] {
        if (self)
            self->tapCard(taskId);
    });
    card->setObjectName(QStringLiteral("room-task-") + taskId);
    const AppTokens tokens = currentTokens();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    const TaskMirrorAccess access = _state ? taskMirrorAccess(*_state, task, false) : TaskMirrorAccess::unmirrored();
    const bool canChangeStatus = !task->source || access.canChange(MirroredTaskField::status);
    const bool canCycle = canChangeStatus && isRoomTaskAssignee(task, userId());

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    const TaskColorConfig& status = statusConfigOf(task->status);
    const QColor statusInk = taskStatusColor(task->status, brightnessNow());
    auto* chip = new RoomTasksChip(status.label, statusInk, tint(statusInk, 0.15));
    chip->setObjectName(QStringLiteral("room-task-status-") + taskId);
    if (canCycle) {
        chip->setToolTip(QStringLiteral("Tap to advance status"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->onTap = [self, taskId] {
            if (self)
                self->tapStatus(taskId);
        };
    } else {
        const bool ownedOutside = task->source && !canChangeStatus;
        chip->setToolTip(ownedOutside ? QStringLiteral("Status is changed in ") + sourceProductName(task->source->vendor)
                                      : kOnlyAssignees);
        chip->setProperty("faded", true);
        auto* fade = new QGraphicsOpacityEffect(chip);
        fade->setOpacity(0.7);
        chip->setGraphicsEffect(fade);
    }
    top->addWidget(chip);
    if (task->priority != TaskPriority::none && task->priority != TaskPriority::medium) {
        const bool loud = task->priority == TaskPriority::urgent || task->priority == TaskPriority::high;
        const QColor ink = loud ? taskPriorityColor(task->priority, brightnessNow()) : tokens.ink(50);
        auto* priority = new RoomTasksChip(displayName(task->priority).toLower(), ink, loud ? tint(ink, 0.15) : tokens.ink(5));
        priority->setObjectName(QStringLiteral("room-task-priority-") + taskId);
        top->addWidget(priority);
    }
    if (task->source) {
        auto* origin = new SourceLabel(task->source->vendor, task->source->reference.value_or(QString()),
                                       task->source->url.value_or(QString()), SourceLabelVariant::compact, {}, {}, true);
        origin->setObjectName(QStringLiteral("room-task-origin-") + taskId);
        top->addWidget(origin);
    }
    if (task->isBlocked) {
        const QColor orange = statusHueColor(StatusHue::orange, brightnessNow());
        auto* blocked = new RoomTasksChip(QStringLiteral("blocked"), orange, tint(orange, 0.12));
        blocked->setObjectName(QStringLiteral("room-task-blocked-") + taskId);
        top->addWidget(blocked);
    }
    top->addStretch(1);
    auto* openMark = new GlyphLabel(kRoomTasksOpenGlyph, 12, [] { return currentTokens().ink(40); });
    openMark->setBoxSize(QSize(14, 14));
    top->addWidget(openMark);
    column->addLayout(top);

    const bool done = task->status == TaskStatus::done;
    auto* title = new QLabel(task->title);
    title->setObjectName(QStringLiteral("room-task-title-") + taskId);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = AppleTypography::bodyStyle().toFont();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setStrikeOut(done);
    title->setFont(titleFont);
    QPalette titleInk = title->palette();
    titleInk.setColor(QPalette::WindowText, done ? tokens.ink(40) : tokens.color(ColorRole::TextPrimary));
    title->setPalette(titleInk);
    title->setWordWrap(true);
    column->addWidget(title);
    if (!task->description.trimmed().isEmpty()) {
        auto* description = smallLabel(task->description, tokens.ink(50), QStringLiteral("room-task-description-") + taskId);
        description->setWordWrap(true);
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(description);
    }
    const TaskRoomCount count = _counts.value(taskId);
    if (count.total > 0) {
        auto* milestones = new QWidget;
        milestones->setObjectName(QStringLiteral("room-task-milestones-") + taskId);
        auto* lines = new QVBoxLayout(milestones);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(3);
        auto* words = new QHBoxLayout;
        words->addWidget(smallLabel(QStringLiteral("Milestones · ") + QString::number(count.done) + QLatin1Char('/')
                                        + QString::number(count.total),
                                    tokens.ink(50)));
        words->addStretch(1);
        words->addWidget(smallLabel(QString::number(roomTaskPercent(count.done, count.total)) + QLatin1Char('%'),
                                    tokens.ink(50), QStringLiteral("room-task-milestone-percent-") + taskId));
        lines->addLayout(words);
        lines->addWidget(new RoomTasksBar(double(count.done) / count.total,
                                          done ? statusHueColor(StatusHue::green, brightnessNow())
                                               : tokens.color(ColorRole::Accent)));
        column->addWidget(milestones);
    }
    auto* meta = new QHBoxLayout;
    meta->setSpacing(12);
    const QString assignees = roomTaskAssignees(task);
    auto* who = smallLabel(assignees.isEmpty() ? QStringLiteral("Unassigned") : assignees,
                           assignees.isEmpty() ? tokens.ink(30) : tokens.ink(50), QStringLiteral("room-task-assignees-") + taskId);
    who->setMaximumWidth(200);
    meta->addWidget(who);
    const Instant now = this->now();
    if (!done && task->dueDate) {
        const bool late = *task->dueDate < now;
        meta->addWidget(smallLabel(QStringLiteral("due ") + roomTaskShortDate(*task->dueDate, now),
                                   late ? statusHueColor(StatusHue::red, brightnessNow()) : tokens.ink(50),
                                   QStringLiteral("room-task-due-") + taskId));
    }
    if (done && task->completedDate)
        meta->addWidget(smallLabel(QStringLiteral("Done ") + roomTaskShortDate(*task->completedDate, now),
                                   statusHueColor(StatusHue::green, brightnessNow()),
                                   QStringLiteral("room-task-done-") + taskId));
    meta->addStretch(1);
    column->addLayout(meta);
    return card;
}

void RoomTasksPanel::tapStatus(const QString& taskId)
{
    const auto at = std::find_if(_tasks.cbegin(), _tasks.cend(), [&](const Task& task) { return task->id == taskId; });
    if (at == _tasks.cend() || !_state)
        return;
    const Task task = *at;
    if (task->source) {
        const TaskMirrorAccess access = taskMirrorAccess(*_state, task, false);
        if (!access.canChange(MirroredTaskField::status)) {
            say(QStringLiteral("Status is changed in ") + sourceProductName(task->source->vendor));
            return;
        }
    }
    if (!isRoomTaskAssignee(task, userId())) {
        say(kOnlyAssigneesTap, 4000);
        return;
    }
    _chain->advance(taskId, task->status, nextCycledStatus(task->status));
}

void RoomTasksPanel::setStatus(const QString& taskId, TaskStatus status)
{
    const Instant now = this->now();
    for (Task& task : _tasks) {
        if (task->id != taskId)
            continue;
        if (task->status == status)
            return;
        TaskChanges changes;
        changes.status = status;
        changes.updatedAt = now;
        task = task.copyWith(changes);
        // Only this card is made again, so the list keeps its place.
        renderFigures();
        QPointer<QWidget> old = _cards.value(taskId);
        if (old) {
            const int at = _body->indexOf(old);
            QWidget* made = card(task);
            _cards.insert(taskId, made);
            _body->insertWidget(at, made);
            _body->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        return;
    }
}

void RoomTasksPanel::tapCard(const QString& taskId)
{
    // The sheet goes first, then the task opens.
    QPointer<RouterView> router = routerViewAbove(this);
    const auto open = _config.openTask;
    if (_config.close)
        _config.close();
    if (open)
        open(taskId);
    else if (router)
        router->go(taskRoute(taskId));
}

void RoomTasksPanel::say(const QString& text, int durationMs)
{
    if (_config.showMessage) {
        _config.showMessage(text, durationMs);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.durationMs = durationMs;
        host->show(request);
    }
}

QCoro::Task<void> showRoomTasksPanel(QWidget* context, StateContainer& state, ChatRoom room)
{
    if (!context)
        co_return;
    const std::optional<QString> name = room.name ? std::optional<QString>(*room.name) : std::nullopt;
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.sheetMaxFraction = 0.85;
    // Room for a few cards even while its first read is under way.
    options.sheetMinFraction = 0.4;
    options.followContentSize = true;
    options.title = roomTasksTitle(name);
    auto route = std::make_shared<QPointer<PanelRoute>>();
    RoomTasksPanelConfig config;
    config.roomId = room.id;
    config.roomName = name;
    config.close = [route] {
        if (*route)
            (*route)->dismiss();
    };
    // Opened from the room: its router takes the task once the sheet is gone.
    QPointer<RouterView> router = routerViewAbove(context);
    config.openTask = [router](const QString& taskId) {
        if (router)
            router->go(taskRoute(taskId));
    };
    // Centred at the bottom of the window; around it the sheet shows nothing of its own.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("room-tasks-sheet"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(new RoomTasksPanel(state, std::move(config)), 100);
    row->addStretch(1);
    *route = PanelRoute::open(context, holder, options);
    if (!*route)
        co_return;
    QCoro::Task<std::optional<std::any>> waiting = (*route)->result();
    (void)co_await std::move(waiting);
}

} // namespace tolvik
