#include "widgets/tasks/row/task_status_controls.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_colors.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_avatar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tolvik {

namespace {

constexpr std::array<TaskStatus, 6> kTaskStatusPickerOrder{TaskStatus::backlog, TaskStatus::todo,
                                                           TaskStatus::inProgress, TaskStatus::testing,
                                                           TaskStatus::done, TaskStatus::cancelled};
constexpr double kTaskStatusMenuWidth = 224;
constexpr double kTaskAgentFillOpacity = 0.15;
constexpr double kTaskAgentGlyphFactor = 1.1;
constexpr double kTaskStatusChipFillOpacity = 0.09;

bool taskControlsThemeEvent(const QEvent* event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

QString taskStatusControlsLabel(TaskStatus status)
{
    return statusConfigOf(status).label;
}

} // namespace

// ---- chip ----

TaskStatusChip::TaskStatusChip(TaskStatus status, TaskStatusChipSize size, QWidget* parent)
    : QWidget(parent), _status(status), _size(size)
{
    setObjectName(QStringLiteral("taskStatusChip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
}

TaskStatusChip::~TaskStatusChip() = default;

void TaskStatusChip::setStatus(TaskStatus status)
{
    if (status == _status)
        return;
    _status = status;
    setAccessibleName(label());
    updateGeometry();
    update();
}

QString TaskStatusChip::label() const
{
    return taskStatusControlsLabel(_status);
}

QFont TaskStatusChip::labelFont() const
{
    // Both sizes start from their own role and end at 12-point medium weight.
    TextStyle style = _size == TaskStatusChipSize::sm ? AppleTypography::captionStyle()
                                                      : AppleTypography::role(AppleTypography::regular(), 12);
    style.size = 12;
    style.weight = AppleTypography::medium();
    return style.toFont();
}

QColor TaskStatusChip::color() const
{
    return linearStatusColor(_status, currentTokens().brightness);
}

QSize TaskStatusChip::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const double w = 2 * kPadX + kIcon + kGap + metrics.horizontalAdvance(label());
    const double h = 2 * kPadY + std::max(kIcon, metrics.height());
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void TaskStatusChip::paintEvent(QPaintEvent*)
{
    if (!_painter)
        _painter = std::make_shared<TaskIconPainter>();
    const Brightness brightness = currentTokens().brightness;
    const QColor tint = linearStatusColor(_status, brightness);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tint, kTaskStatusChipFillOpacity));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF icon(kPadX, box.center().y() - kIcon / 2, kIcon, kIcon);
    _painter->paintStatus(painter, icon, _status, brightness);
    painter.setFont(labelFont());
    painter.setPen(tint);
    const double x = kPadX + kIcon + kGap;
    painter.drawText(QRectF(x, 0, std::max(0.0, box.width() - x - kPadX + 1), box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label());
}

void TaskStatusChip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (taskControlsThemeEvent(event)) {
        updateGeometry();
        update();
    }
}

// ---- picker options ----

QList<PickerOption> taskStatusPickerOptions(Brightness brightness, std::shared_ptr<TaskIconPainter> painter)
{
    if (!painter)
        painter = std::make_shared<TaskIconPainter>();
    QList<PickerOption> options;
    for (const TaskStatus status : kTaskStatusPickerOrder) {
        PickerOption option;
        option.id = wireValue(status);
        option.displayName = taskStatusControlsLabel(status);
        option.color = statusHueColor(statusConfigOf(status).hue, brightness);
        option.emphasis = PickerEmphasis::none;
        option.iconPainter = [painter, status, brightness](QPainter& p, const QRectF& square) {
            painter->paintStatus(p, square, status, brightness);
        };
        options.append(std::move(option));
    }
    return options;
}

std::optional<TaskStatus> taskStatusOfPickerId(const QVariant& id)
{
    const QString wire = id.toString();
    for (const TaskStatus status : kTaskStatusPickerOrder) {
        if (wireValue(status) == wire)
            return status;
    }
    return std::nullopt;
}

// ---- trigger box ----

TaskStatusTrigger::TaskStatusTrigger(TaskStatus status, int iconSize, bool interactive, QWidget* parent)
    : AppInteraction(parent), _status(status), _iconSize(iconSize), _interactive(interactive)
{
    setObjectName(interactive ? QStringLiteral("taskStatusTrigger") : QStringLiteral("taskStatusBox"));
    setTouchTarget(false);
    setTapAvailable(interactive);
    const QString label = taskStatusControlsLabel(status);
    if (interactive) {
        setToolTip(QStringLiteral("Change status"));
        setAccessibleName(QStringLiteral("Status: ") + label + QStringLiteral(". Click to change"));
    } else {
        setToolTip(QStringLiteral("Status: ") + label);
        setAccessibleName(QStringLiteral("Status: ") + label);
    }
}

void TaskStatusTrigger::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    if (!_painter)
        _painter = std::make_shared<TaskIconPainter>();
    const AppTokens& tokens = currentTokens();
    const double hot = _interactive ? hotProgress() : 0.0;
    if (hot > 0) {
        QColor wash = tokens.ink(InkStep::ink10);
        wash.setAlphaF(wash.alphaF() * hot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(box, tokens.radii.small, tokens.radii.small);
    }
    const QPointF c = box.center();
    const QRectF icon(c.x() - _iconSize / 2.0, c.y() - _iconSize / 2.0, _iconSize, _iconSize);
    _painter->paintStatus(painter, icon, _status, tokens.brightness);
}

// ---- status menu ----

TaskStatusMenu::TaskStatusMenu(TaskStatusMenuConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _painter(std::make_shared<TaskIconPainter>())
{
    setObjectName(QStringLiteral("taskStatusMenu"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
}

TaskStatusMenu::~TaskStatusMenu() = default;

TaskStatusTrigger* TaskStatusMenu::trigger() const
{
    if (_box)
        return _box;
    return _picker && !_config.labelled ? qobject_cast<TaskStatusTrigger*>(_picker->triggerWidget()) : nullptr;
}

void TaskStatusMenu::setStatus(TaskStatus status)
{
    if (status == _config.status)
        return;
    _config.status = status;
    rebuild();
}

void TaskStatusMenu::setCanChange(bool canChange)
{
    if (canChange == _config.canChange)
        return;
    _config.canChange = canChange;
    rebuild();
}

void TaskStatusMenu::setIconPainter(std::shared_ptr<TaskIconPainter> painter)
{
    _painter = painter ? std::move(painter) : std::make_shared<TaskIconPainter>();
    rebuild();
}

void TaskStatusMenu::pick(TaskStatus status)
{
    // Only a real change reaches the store; the picker reports the current choice too.
    if (!_config.canChange || status == _config.status)
        return;
    Q_EMIT statusChangeRequested(_config.taskId, status);
}

void TaskStatusMenu::rebuild()
{
    // A pick can come back as a new status while the old picker is still telling it: retire
    // the old content after the event, not under its own feet.
    if (_picker && _picker->menu())
        _picker->menu()->close();
    if (_content) {
        _content->hide();
        layout()->removeWidget(_content);
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = nullptr;
    _picker = nullptr;
    _box = nullptr;
    const QString label = taskStatusControlsLabel(_config.status);

    if (!_config.labelled && !_config.canChange) {
        _box = new TaskStatusTrigger(_config.status, _config.iconSize, false);
        _box->setIconPainter(_painter);
        _content = _box;
        setAccessibleName(QStringLiteral("Status: ") + label);
    } else {
        auto* picker = new OptionPicker;
        picker->setObjectName(QStringLiteral("taskStatusPicker"));
        picker->setOptions(taskStatusPickerOptions(currentTokens().brightness, _painter));
        picker->setValue(wireValue(_config.status));
        picker->setPlacement(MenuSide::bottom, MenuAlign::start);
        picker->setMenuWidth(kTaskStatusMenuWidth);
        if (_config.labelled) {
            picker->setSemanticLabel(QStringLiteral("Status"));
            picker->setReadOnly(!_config.canChange);
        } else {
            const TaskStatus status = _config.status;
            const int iconSize = _config.iconSize;
            const auto painter = _painter;
            picker->setTriggerBuilder([status, iconSize, painter](std::function<void()> toggle) -> QWidget* {
                auto* box = new TaskStatusTrigger(status, iconSize, true);
                box->setIconPainter(painter);
                QObject::connect(box, &AppInteraction::tapped, box, [toggle] { toggle(); });
                return box;
            });
        }
        picker->setOnChanged([this](const QVariant& id) {
            if (const std::optional<TaskStatus> status = taskStatusOfPickerId(id))
                pick(*status);
        });
        _picker = picker;
        _content = picker;
        setAccessibleName(picker->accessibleText());
    }
    layout()->addWidget(_content);
    updateGeometry();
}

void TaskStatusMenu::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The options carry the colours of one brightness.
    if (taskControlsThemeEvent(event) && _picker && !(_picker->menu() && _picker->menu()->isOpen()))
        rebuild();
}

// ---- assignee avatar ----

TaskAssigneeAvatar::TaskAssigneeAvatar(TaskAssignment assignment, double radius, QWidget* parent)
    : QWidget(parent), _assignment(std::move(assignment)), _radius(radius)
{
    setObjectName(QStringLiteral("taskAssigneeAvatar"));
    const int side = int(std::ceil(2 * radius));
    setFixedSize(side, side);
    if (_assignment.isAgent()) {
        if (!agentPicture().isEmpty()) {
            _source = new AvatarImageSource(this);
            connect(_source, &AvatarImageSource::changed, this, qOverload<>(&QWidget::update));
            _source->setUrl(agentPicture());
            setAccessibleName(_assignment.userName.value_or(QStringLiteral("Agent")));
        } else {
            _painter = std::make_shared<TaskIconPainter>();
            setAccessibleName(QStringLiteral("Agent"));
        }
        return;
    }
    PersonAvatarConfig config;
    config.name = _assignment.userName.value_or(QString());
    config.id = _assignment.actorId;
    config.avatarUrl = _assignment.userAvatar.value_or(QString());
    config.size = PersonAvatarSize::md;
    config.diameter = side;
    _person = new PersonAvatar(std::move(config), this);
    _person->setObjectName(QStringLiteral("taskAssigneeAvatar.person"));
    _person->move(0, 0);
}

TaskAssigneeAvatar::~TaskAssigneeAvatar() = default;

QString TaskAssigneeAvatar::agentPicture() const
{
    return _assignment.isAgent() ? _assignment.userAvatar.value_or(QString()) : QString();
}

bool TaskAssigneeAvatar::showsAgentPicture() const
{
    return _source && _source->hasPhoto();
}

QSize TaskAssigneeAvatar::sizeHint() const
{
    const int side = int(std::ceil(2 * _radius));
    return {side, side};
}

void TaskAssigneeAvatar::paintEvent(QPaintEvent*)
{
    if (!_assignment.isAgent())
        return;
    const AppTokens& tokens = currentTokens();
    const QColor primary = tokens.color(ColorRole::Accent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, 2 * _radius, 2 * _radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, kTaskAgentFillOpacity));
    painter.drawEllipse(circle);
    if (_source) {
        if (_source->hasPhoto())
            paintAvatarPhoto(painter, circle, _source->pixmap());
        return;
    }
    _painter->paintGlyph(painter, circle, task_glyphs::kAgent, kTaskAgentGlyphFactor * _radius, primary);
}

} // namespace tolvik
