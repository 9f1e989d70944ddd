#include "widgets/tasks/row/task_node_status.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kNodePillPadding = 5;
constexpr int kNodeGlyphSize = 12;
constexpr int kSampleBadgePadding = 6;
constexpr int kSampleBadgeHeight = 18;

} // namespace

TaskNodeStatus::TaskNodeStatus(TaskNodeStatusInput input, QWidget* parent)
    : QWidget(parent), _input(std::move(input)), _pillFont(taskBadgeTextFont(AppleTypography::semibold(), 10))
{
    setObjectName(QStringLiteral("taskNodeStatus"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
}

TaskNodeStatus::~TaskNodeStatus() = default;

void TaskNodeStatus::setInput(const TaskNodeStatusInput& input)
{
    if (input == _input)
        return;
    _input = input;
    rebuild();
}

TaskNodeStatus::Mark TaskNodeStatus::markFor(const TaskNodeStatusInput& input)
{
    if (input.saving)
        return Mark::saving;
    if (input.agent)
        return Mark::agent;
    if (input.unreadCount < 1)
        return input.hasUpdates ? Mark::updates : Mark::none;
    return Mark::unread;
}

QString TaskNodeStatus::unreadText(qint64 count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString TaskNodeStatus::accessibleTextFor(const TaskNodeStatusInput& input)
{
    switch (markFor(input)) {
    case Mark::none:
        return {};
    case Mark::saving:
        return QStringLiteral("Saving ") + input.title;
    case Mark::agent:
        return nodeAgentText(*input.agent, input.title);
    case Mark::updates:
        return input.title + QStringLiteral(" has updates");
    case Mark::unread:
        return QString::number(input.unreadCount) + QStringLiteral(" unread in ") + input.title;
    }
    return {};
}

QString TaskNodeStatus::pillText() const
{
    return _mark == Mark::unread ? unreadText(_input.unreadCount) : QString();
}

void TaskNodeStatus::rebuild()
{
    _mark = markFor(_input);
    if (_mark != Mark::saving && _spinner) {
        delete _spinner;
        _spinner = nullptr;
    }
    // A glyph is made for one phase and label; a new input gets a new one.
    delete _agentGlyph;
    _agentGlyph = nullptr;
    const QString text = accessibleTextFor(_input);
    if (_mark == Mark::saving && !_spinner) {
        _spinner = new AppSpinner(AppSpinnerSize::xs, this);
        _spinner->setObjectName(QStringLiteral("taskNodeStatusSpinner"));
        // The mark is read as one unit: its parts stay silent.
        _spinner->setAccessibleName(QString());
        _spinner->show();
    } else if (_mark == Mark::agent) {
        _agentGlyph = new AgentStatusGlyph(_input.agent->phase, text, this);
        _agentGlyph->setObjectName(QStringLiteral("taskNodeStatusAgent"));
        _agentGlyph->show();
    }
    _pillTextWidth = _mark == Mark::unread ? QFontMetrics(_pillFont).horizontalAdvance(pillText()) : 0;
    setAccessibleName(text);
    setToolTip(_mark == Mark::none ? QString() : taskBadgePlainToolTip(text));
    const QSize size = sizeHint();
    setFixedSize(size);
    if (_spinner)
        _spinner->setGeometry(QRect(QPoint(0, 0), size));
    if (_agentGlyph)
        _agentGlyph->setGeometry(QRect(QPoint(0, 0), size));
    updateGeometry();
    update();
}

QSize TaskNodeStatus::sizeHint() const
{
    switch (_mark) {
    case Mark::none:
        return {0, 0};
    case Mark::saving:
        return _spinner ? _spinner->sizeHint() : QSize(kNodeGlyphSize, kNodeGlyphSize);
    case Mark::agent:
        return {kNodeGlyphSize, kNodeGlyphSize};
    case Mark::updates:
        return {kDotSize, kDotSize};
    case Mark::unread:
        return {std::max(kPillHeight, _pillTextWidth + 2 * kNodePillPadding), kPillHeight};
    }
    return {0, 0};
}

void TaskNodeStatus::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (isTaskBadgeThemeEvent(event))
        update();
}

void TaskNodeStatus::paintEvent(QPaintEvent*)
{
    if (_mark != Mark::updates && _mark != Mark::unread)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.color(ColorRole::Accent));
    const QRectF box(rect());
    if (_mark == Mark::updates) {
        painter.drawEllipse(box);
        return;
    }
    painter.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    painter.setFont(_pillFont);
    painter.setPen(tokens.color(ColorRole::OnAccent));
    painter.drawText(box, Qt::AlignCenter, pillText());
}

TaskSampleBadge::TaskSampleBadge(QWidget* parent)
    : QWidget(parent), _font(taskBadgeTextFont(AppleTypography::medium(), 11))
{
    setObjectName(QStringLiteral("taskSampleBadge"));
    setAccessibleName(QStringLiteral("Sample"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _textWidth = QFontMetrics(_font).horizontalAdvance(QStringLiteral("Sample"));
}

QSize TaskSampleBadge::sizeHint() const
{
    return {_textWidth + 2 * kSampleBadgePadding + 1, kSampleBadgeHeight};
}

void TaskSampleBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (isTaskBadgeThemeEvent(event))
        update();
}

void TaskSampleBadge::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.colors.warning, tokens.isDark() ? 0.2 : 0.12));
    painter.drawRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
    painter.setFont(_font);
    painter.setPen(tokens.colors.warning);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("Sample"));
}

} // namespace tolvik
