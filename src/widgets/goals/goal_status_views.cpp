#include "widgets/goals/goal_status_views.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_colors.h"
#include "widgets/display/task_status_icons.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace tolvik {

QColor goalStatusColor(const GoalStatusLook& look, const AppTokens& tokens)
{
    switch (look.hue) {
    case GoalStatusHue::success: return tokens.colors.success;
    case GoalStatusHue::warning: return tokens.colors.warning;
    case GoalStatusHue::destructive: return tokens.colors.destructive;
    case GoalStatusHue::muted: return tokens.ink(40);
    case GoalStatusHue::task:
        return statusConfigOf(look.taskStatus.value_or(TaskStatus::backlog)).color(tokens.brightness);
    }
    return tokens.ink(40);
}

GoalStatusGlyph::GoalStatusGlyph(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kBox, kBox);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

GoalStatusGlyph::~GoalStatusGlyph() = default;

void GoalStatusGlyph::setLook(const GoalStatusLook& look)
{
    if (look == _look)
        return;
    _look = look;
    setToolTip(look.label);
    setAccessibleName(look.label);
    update();
}

void GoalStatusGlyph::setIconPainter(std::shared_ptr<TaskIconPainter> painter)
{
    _painter = std::move(painter);
    update();
}

void GoalStatusGlyph::paintEvent(QPaintEvent*)
{
    if (!_painter)
        _painter = std::make_shared<TaskIconPainter>();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF square(7, 7, 14, 14);
    if (_look.taskStatus)
        _painter->paintStatus(painter, square, *_look.taskStatus, tokens.brightness);
    else if (_look.icon)
        _painter->paintGlyph(painter, QRectF(rect()), _look.icon, 14, goalStatusColor(_look, tokens));
}

GoalProvenanceNote::GoalProvenanceNote(const QString& source, std::optional<QString> updated, const TextStyle& style,
                                       QWidget* parent)
    : QLabel(source, parent), _updated(std::move(updated))
{
    setObjectName(QStringLiteral("goal-provenance"));
    setTextFormat(Qt::PlainText);
    setFont(style.toFont());
    if (style.color.isValid()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, style.color);
        setPalette(palette);
    }
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (_updated) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(*_updated);
        setToolTipDuration(-1);
        // One button for assistive technology: its label is the whole sentence.
        setAccessibleName(source + QStringLiteral(". ") + *_updated);
        setFocusPolicy(Qt::TabFocus);
    }
}

bool GoalProvenanceNote::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && _updated) {
        // The tip waits 200 ms of hovering, not the style's delay.
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = help->globalPos();
        QTimer::singleShot(200, this, [this, at] {
            if (underMouse())
                QToolTip::showText(at, *_updated, this);
        });
        return true;
    }
    return QLabel::event(event);
}

void GoalProvenanceNote::mousePressEvent(QMouseEvent* event)
{
    if (_updated) {
        QToolTip::showText(event->globalPosition().toPoint(), *_updated, this);
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

GoalStatusText::GoalStatusText(const GoalStatusLook& look, const std::optional<QString>& source,
                               const std::optional<QString>& updated, const TextStyle& style, QWidget* parent)
    : QWidget(parent)
{
    const AppTokens& tokens = currentTokens();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _label = new QLabel(look.label);
    _label->setObjectName(QStringLiteral("goal-status-label"));
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(style.toFont());
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, goalStatusColor(look, tokens));
    _label->setPalette(palette);
    row->addWidget(_label);
    if (look.shown && source && !source->isEmpty()) {
        auto* separator = new QLabel(QStringLiteral("  ·  "));
        separator->setFont(style.toFont());
        QPalette dim = separator->palette();
        dim.setColor(QPalette::WindowText, tokens.ink(25));
        separator->setPalette(dim);
        row->addWidget(separator);
        _note = new GoalProvenanceNote(*source, look.shown->stated ? updated : std::nullopt, style);
        row->addWidget(_note, 1);
    } else {
        row->addStretch(1);
    }
}

} // namespace tolvik
