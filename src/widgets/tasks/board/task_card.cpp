#include "widgets/tasks/board/task_card.h"

#include "core/text/display_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/new_task.h"
#include "models/tasks/list/subtask_progress.h"
#include "models/tasks/list/task_preview.h"
#include "utils/time/clock.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/display/task_status_icons.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kTitleLine = 20;
constexpr int kTextLine = 18;
constexpr int kFactRow = 20;
constexpr int kRowGap = 4;
constexpr int kFactGap = 8;
constexpr int kIcon = 14;
constexpr int kAvatar = 20;
constexpr int kMaxAvatars = 3;
constexpr char32_t kAttachmentGlyph = 0xE2A0;
constexpr int kTimerLeadingGap = 8;
constexpr int kTitleGap = 8;
constexpr int kSampleGap = 6;

QFont cardFont(int weight, int size)
{
    return taskBadgeTextFont(weight, size);
}

} // namespace

TaskCard::TaskCard(TaskCardInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _icons(std::make_unique<TaskIconPainter>())
{
    setObjectName(QStringLiteral("taskCard"));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    derive();
}

TaskCard::~TaskCard() = default;

void TaskCard::setInputs(TaskCardInputs inputs)
{
    _inputs = std::move(inputs);
    if (!_inputs.tappable)
        _hovered = _pressed = false;
    derive();
    updateGeometry();
    refresh();
}

std::optional<QString> TaskCard::parentTitleOf(const Task& task)
{
    for (const TaskParentLink& link : task->parentLinks) {
        if (link.parentTitle && !link.parentTitle->trimmed().isEmpty())
            return *link.parentTitle;
    }
    return std::nullopt;
}

QList<TaskCardFact> TaskCard::factsOf(const Task& task, const Clock& clock,
                                      const std::optional<QList<Task>>& loadedSubtasks)
{
    QList<TaskCardFact> facts;
    if (task->dueDate)
        facts.append({TaskCardFact::Kind::due, formatTaskDate(*task->dueDate, clock.now()), task.isOverdue(clock)});
    if (loadedSubtasks ? !loadedSubtasks->isEmpty() : task->subtaskCount.value_or(0) > 0) {
        const SubtaskProgress progress =
            loadedSubtasks ? subtaskProgressOf(task, *loadedSubtasks) : subtaskProgressOf(task);
        facts.append({TaskCardFact::Kind::subtasks,
                      QStringLiteral("%1/%2").arg(progress.done).arg(progress.total), false});
    }
    if (task->isBlocked)
        facts.append({TaskCardFact::Kind::blocked, QStringLiteral("Blocked"), true});
    if (!task->attachments.isEmpty())
        facts.append({TaskCardFact::Kind::attachments, QStringLiteral("Has attachments"), false});
    if (task->source) {
        QString text = task->source->vendor;
        if (task->source->reference && !task->source->reference->isEmpty())
            text += QLatin1Char(' ') + *task->source->reference;
        facts.append({TaskCardFact::Kind::source, text, false});
    }
    if (task->planningRole == TaskPlanningRole::project)
        facts.append({TaskCardFact::Kind::project, QStringLiteral("Project"), false});
    return facts;
}

void TaskCard::derive()
{
    const Task& task = _inputs.task;
    if (!_tracking || _tracking->taskId() != task->id) {
        // The mark follows one task id: another task gets a mark of its own.
        delete _tracking;
        _tracking = new TaskTrackingIndicator(task->id, kTimerLeadingGap, 0, this);
        _tracking->installEventFilter(this);
    }
    _parentTitle = parentTitleOf(task);
    const QString preview = taskPreviewText(task->description);
    _preview = preview.isEmpty() ? std::nullopt : std::optional<QString>(preview);
    _facts = factsOf(task, _inputs.clock ? *_inputs.clock : Clock::instance(), _inputs.loadedSubtasks);
    setCursor(_inputs.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(task->title);
    placeTracking();
}

bool TaskCard::isHighlighted() const
{
    return _inputs.tappable && (_hovered || _pressed);
}

bool TaskCard::hasFactRow() const
{
    return !_facts.isEmpty() || !_inputs.task->questTeam.isEmpty() || _inputs.statusInMeta;
}

int TaskCard::titleLines() const
{
    return _inputs.statusInMeta ? _titleLines : 1;
}

int TaskCard::heightForWidth(int width) const
{
    if (_inputs.statusInMeta) {
        // Up to two lines, as many as the title needs at this width.
        const QFontMetrics metrics(cardFont(QFont::DemiBold, 14));
        const int room = std::max(1, width - 2 * kPadding - (_inputs.task->priority != TaskPriority::none ? kIcon + 6 : 0));
        const QString title = _inputs.task->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : _inputs.task->title;
        const QRect needed = metrics.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, title);
        _titleLines = needed.height() > metrics.lineSpacing() + 2 ? 2 : 1;
    }
    int height = 2 * kPadding + kTitleLine * titleLines();
    if (_parentTitle)
        height += kRowGap + kTextLine;
    if (_preview)
        height += kRowGap + kTextLine;
    if (hasFactRow())
        height += kFactGap + kFactRow;
    return height;
}

QSize TaskCard::sizeHint() const
{
    return {280, heightForWidth(280)};
}

QRect TaskCard::attachmentBox() const
{
    if (!hasFactRow())
        return {};
    const int top = height() - kPadding - kFactRow;
    const QFont font = cardFont(QFont::Normal, 12);
    const QFontMetrics metrics(font);
    int x = kPadding;
    for (const TaskCardFact& fact : _facts) {
        if (fact.kind == TaskCardFact::Kind::attachments)
            return {x, top, kIcon + 4, kFactRow};
        x += metrics.horizontalAdvance(fact.text) + kIcon + 4 + kFactGap;
    }
    return {};
}

int TaskCard::statusChipWidth() const
{
    const QFontMetrics chipMetrics(cardFont(QFont::Medium, 11));
    return kIcon + 4 + chipMetrics.horizontalAdvance(displayName(_inputs.task->status));
}

int TaskCard::sampleBadgeWidth() const
{
    const QFontMetrics chipMetrics(cardFont(QFont::Medium, 11));
    return chipMetrics.horizontalAdvance(QStringLiteral("Sample")) + 10;
}

int TaskCard::markRight() const
{
    int right = width() - kPadding;
    if (!_inputs.statusInMeta)
        right -= statusChipWidth() + kTitleGap;
    if (_inputs.task.isSample())
        right -= sampleBadgeWidth() + kSampleGap;
    return right;
}

int TaskCard::titleRight() const
{
    const int right = markRight();
    return _tracking && _tracking->isLive() ? right - _tracking->width() : right;
}

void TaskCard::placeTracking()
{
    if (!_tracking)
        return;
    const QSize size = _tracking->sizeHint();
    _tracking->setGeometry(markRight() - size.width(), kPadding + (kTitleLine - size.height()) / 2, size.width(),
                           size.height());
}

void TaskCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTracking();
}

bool TaskCard::eventFilter(QObject* watched, QEvent* event)
{
    // The mark comes and goes as timers start and stop: the title gives it room.
    if (watched == _tracking && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        placeTracking();
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskCard::refresh()
{
    _picture = QPixmap();
    update();
}

void TaskCard::paintEvent(QPaintEvent*)
{
    // Boards scroll and drag over many cards: each is painted once into its picture, which frames
    // then copy until the card changes (inputs, size, hover, theme, timer mark).
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (_picture.isNull() || _picture.size() != pixels || _picture.devicePixelRatio() != ratio) {
        _picture = QPixmap(pixels);
        _picture.setDevicePixelRatio(ratio);
        _picture.fill(Qt::transparent);
        QPainter onto(&_picture);
        paintCard(onto);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, _picture);
}

void TaskCard::paintCard(QPainter& painter)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const double radius = tokens.radii.large;
    painter.setPen(QPen(isHighlighted() ? tokens.ink(InkStep::ink20) : tokens.ink(InkStep::ink10), 1));
    painter.setBrush(isHighlighted() ? mixColors(tokens.color(ColorRole::Surface), tokens.ink(InkStep::ink05), 0.6)
                                     : tokens.color(ColorRole::Surface));
    painter.drawRoundedRect(frame, radius, radius);
    if (_inputs.selected) {
        painter.setPen(QPen(tokens.color(ColorRole::Accent), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, radius, radius);
    }

    heightForWidth(width()); // settles the title's line count for this width
    const Task& task = _inputs.task;
    const int left = kPadding;
    int right = width() - kPadding;
    int y = kPadding;

    // Title row.
    const QFont chipFont = cardFont(QFont::Medium, 11);
    const QFontMetrics chipMetrics(chipFont);
    const QString statusText = displayName(task->status);
    auto paintChip = [&](int chipRight, int top) {
        const int chipWidth = kIcon + 4 + chipMetrics.horizontalAdvance(statusText);
        const QRect box(chipRight - chipWidth, top + (kTitleLine - kIcon) / 2, kIcon, kIcon);
        _icons->paintStatus(painter, box, task->status, tokens.brightness);
        painter.setFont(chipFont);
        painter.setPen(tokens.ink(InkStep::ink60));
        painter.drawText(QRect(box.right() + 4, top, chipWidth, kTitleLine), Qt::AlignVCenter | Qt::AlignLeft,
                         statusText);
        return chipWidth;
    };
    int titleLeft = left;
    if (task->priority != TaskPriority::none) {
        _icons->paintPriority(painter, QRectF(left, y + (kTitleLine - kIcon) / 2.0, kIcon, kIcon), task->priority,
                              tokens.brightness);
        titleLeft += kIcon + 6;
    }
    int badgeRight = right;
    if (!_inputs.statusInMeta)
        badgeRight -= paintChip(right, y) + kTitleGap;
    if (task.isSample()) {
        const QString sample = QStringLiteral("Sample");
        const int w = sampleBadgeWidth();
        const QRect badge(badgeRight - w, y + 2, w, kTitleLine - 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink08));
        painter.drawRoundedRect(badge, 4, 4);
        painter.setFont(chipFont);
        painter.setPen(tokens.ink(InkStep::ink60));
        painter.drawText(badge, Qt::AlignCenter, sample);
    }
    const int titleRight = this->titleRight();
    const QFont titleFont = cardFont(QFont::DemiBold, 14);
    painter.setFont(titleFont);
    painter.setPen(tokens.ink(InkStep::ink90));
    const QFontMetrics titleMetrics(titleFont);
    const QString title = task->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : task->title;
    const int titleWidth = qMax(0, titleRight - titleLeft);
    if (titleLines() == 1) {
        painter.drawText(QRect(titleLeft, y, titleWidth, kTitleLine), Qt::AlignVCenter | Qt::AlignLeft,
                         titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
    } else {
        painter.drawText(QRect(titleLeft, y, titleWidth, kTitleLine * 2), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                         title);
    }
    y += kTitleLine * titleLines();

    const QFont textFont = cardFont(QFont::Normal, 12);
    const QFontMetrics textMetrics(textFont);
    painter.setFont(textFont);
    painter.setPen(tokens.ink(InkStep::ink50));
    for (const std::optional<QString>& line : {_parentTitle, _preview}) {
        if (!line)
            continue;
        y += kRowGap;
        painter.drawText(QRect(left, y, right - left, kTextLine), Qt::AlignVCenter | Qt::AlignLeft,
                         textMetrics.elidedText(*line, Qt::ElideRight, right - left));
        y += kTextLine;
    }

    if (!hasFactRow())
        return;
    y += kFactGap;
    // Assignees last, from the right.
    const QStringList letters = avatarTexts();
    const int shown = int(letters.size());
    for (int i = 0; i < shown; ++i) {
        const QRectF circle(right - kAvatar - i * (kAvatar - 6), y, kAvatar, kAvatar);
        painter.setPen(QPen(tokens.color(ColorRole::Surface), 1.5));
        painter.setBrush(tokens.ink(InkStep::ink15));
        painter.drawEllipse(circle);
        painter.setPen(tokens.ink(InkStep::ink70));
        painter.setFont(chipFont);
        painter.drawText(circle, Qt::AlignCenter, letters[i]);
    }
    if (shown > 0)
        right -= kAvatar + (shown - 1) * (kAvatar - 6) + 8;
    if (_inputs.statusInMeta)
        right -= paintChip(right, y) + 8;
    int x = left;
    for (const TaskCardFact& fact : _facts) {
        if (x >= right)
            break;
        const QColor color = fact.error ? tokens.colors.destructive
                             : fact.kind == TaskCardFact::Kind::project ? tokens.ink(InkStep::ink30)
                                                                        : tokens.ink(InkStep::ink50);
        if (fact.kind == TaskCardFact::Kind::attachments) {
            _icons->paintGlyph(painter, QRectF(x, y, kIcon + 4, kFactRow), kAttachmentGlyph, 13, color);
            x += kIcon + 4 + kFactGap;
            continue;
        }
        painter.setFont(textFont);
        painter.setPen(color);
        const int w = qMin(textMetrics.horizontalAdvance(fact.text) + 2, right - x);
        painter.drawText(QRect(x, y, w, kFactRow), Qt::AlignVCenter | Qt::AlignLeft,
                         textMetrics.elidedText(fact.text, Qt::ElideRight, w));
        x += w + kFactGap;
    }
}

void TaskCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (_inputs.tappable) {
        _hovered = true;
        refresh();
    }
}

void TaskCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    _pressed = false;
    refresh();
}

QStringList TaskCard::avatarTexts() const
{
    // A person's initials: the user id says nothing to whoever reads the board.
    QStringList letters;
    const QList<TaskAssignment>& team = _inputs.task->questTeam;
    for (qsizetype i = 0; i < std::min<qsizetype>(team.size(), kMaxAvatars); ++i)
        letters.append(avatarInitials(team[i].userName.value_or(QString())));
    return letters;
}

void TaskCard::cancelPress()
{
    _pressed = false;
    refresh();
}

void TaskCard::mousePressEvent(QMouseEvent* event)
{
    if (!_inputs.tappable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    refresh();
    event->accept();
}

void TaskCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    refresh();
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

bool TaskCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (attachmentBox().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Has attachments"), this);
        else
            QToolTip::hideText();
        return true;
    }
    if (isTaskBadgeThemeEvent(event))
        refresh();
    return QWidget::event(event);
}

} // namespace tolvik

#include "moc_task_card.cpp"
