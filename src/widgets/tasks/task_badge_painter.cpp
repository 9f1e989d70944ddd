#include "widgets/tasks/task_badge_painter.h"

#include "core/colors/domain_colors.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_identity.h"
#include "widgets/tasks/task_assignee_stack.h"
#include "widgets/tasks/task_badge_paint.h"
#include "widgets/tasks/task_meta_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tolvik {

namespace {

constexpr double kBadgePainterMetaIcon = 12;
constexpr double kBadgePainterMetaGap = 4;
constexpr char32_t kBadgePainterAgentGlyph = 0xE412;

int badgePainterSlot(Brightness brightness)
{
    return brightness == Brightness::Dark ? 1 : 0;
}

} // namespace

void paintTaskMetaLabel(QPainter& painter, const QRectF& box, const QFont& iconFont, const QString& glyph,
                        const QFont& textFont, const QString& text, const QColor& color)
{
    const double top = box.top() + (box.height() - kBadgePainterMetaIcon) / 2.0;
    paintTaskBadgeGlyph(painter, QRectF(box.left(), top, kBadgePainterMetaIcon, kBadgePainterMetaIcon), iconFont, glyph,
                        color);
    painter.setFont(textFont);
    painter.setPen(color);
    const double textLeft = box.left() + kBadgePainterMetaIcon + kBadgePainterMetaGap;
    painter.drawText(QRectF(textLeft, box.top(), std::max(0.0, box.right() - textLeft), box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

void paintTaskAssigneeOverflow(QPainter& painter, const QRectF& circle, const QFont& font, const QString& text,
                               const AppTokens& tokens)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(InkStep::ink08));
    painter.drawEllipse(circle);
    painter.setFont(font);
    painter.setPen(tokens.ink(InkStep::ink60));
    painter.drawText(circle, Qt::AlignCenter, text);
}

TaskBadgePainter::TaskBadgePainter()
    : _metaIcon(taskBadgeIconFont(kBadgePainterMetaIcon)),
      _metaText(taskBadgeTextFont(AppleTypography::regular(), 12)),
      _bubbleText(taskBadgeTextFont(AppleTypography::regular(), 10)),
      _agentGlyph(taskBadgeIconFont(1.1 * TaskAssigneeStack::kDiameter / 2.0)),
      _subtaskGlyph(taskBadgeGlyphText(TaskSubtaskCount::kGlyph)),
      _agentGlyphText(taskBadgeGlyphText(kBadgePainterAgentGlyph)),
      _fontsCreated(4)
{
}

TaskBadgePainter::~TaskBadgePainter() = default;

const QFont& TaskBadgePainter::discFontOf(const QString& initials)
{
    auto it = _discFonts.find(initials);
    if (it == _discFonts.end()) {
        const QRectF disc(0, 0, TaskAssigneeStack::kDiameter, TaskAssigneeStack::kDiameter);
        it = _discFonts.insert(initials, avatarDiscFont(avatarDiscBaseFont(disc, 0.38), disc, initials));
        ++_fontsCreated;
    }
    return *it;
}

const TaskBadgePainter::Person& TaskBadgePainter::personOf(const TaskAssignment& assignee, Brightness brightness)
{
    auto it = _people.find(assignee.actorId);
    if (it == _people.end()) {
        Person person;
        person.initials = avatarInitialsText(assignee.userName.value_or(QString()), true);
        it = _people.insert(assignee.actorId, person);
    }
    const int slot = badgePainterSlot(brightness);
    if (!it->filled[slot]) {
        const QString seed = assignee.actorId.isEmpty() ? assignee.userName.value_or(QString()) : assignee.actorId;
        const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), brightness);
        it->fill[slot] = personFill(colorForParticipant(seed, brightness), scheme.surface);
        it->filled[slot] = true;
    }
    return *it;
}

double TaskBadgePainter::paintSubtaskCount(QPainter& painter, const QPointF& origin, const SubtaskProgress& progress,
                                           const AppTokens& tokens)
{
    const QString text = QString::number(progress.done) + QLatin1Char('/') + QString::number(progress.total);
    const QFontMetricsF metrics(_metaText);
    const double width = kBadgePainterMetaIcon + kBadgePainterMetaGap + metrics.horizontalAdvance(text);
    const double height = std::max(kBadgePainterMetaIcon, metrics.height());
    paintTaskMetaLabel(painter, QRectF(origin, QSizeF(width + 1, height)), _metaIcon, _subtaskGlyph, _metaText, text,
                       tokens.ink(InkStep::ink30));
    return width;
}

double TaskBadgePainter::paintAssigneeStack(QPainter& painter, const QPointF& origin,
                                            const QList<TaskAssignment>& assignees, const AppTokens& tokens)
{
    if (assignees.isEmpty())
        return 0;
    const double d = TaskAssigneeStack::kDiameter;
    const qsizetype shown = std::min<qsizetype>(assignees.size(), TaskAssigneeStack::kShownAvatars);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
    const QColor accent = tokens.color(ColorRole::Accent);
    for (qsizetype j = 0; j < shown; ++j) {
        const QRectF disc(origin.x() + TaskAssigneeStack::kStep * j, origin.y(), d, d);
        const TaskAssignment& assignee = assignees[j];
        if (assignee.isAgent()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(accent, 0.15));
            painter.drawEllipse(disc);
            paintTaskBadgeGlyph(painter, disc, _agentGlyph, _agentGlyphText, accent);
            continue;
        }
        const Person& person = personOf(assignee, tokens.brightness);
        paintAvatarDisc(painter, disc, person.fill[badgePainterSlot(tokens.brightness)], scheme.onSurface,
                        person.initials, discFontOf(person.initials), nullptr);
    }
    if (assignees.size() > TaskAssigneeStack::kShownAvatars) {
        const qint64 more = assignees.size() - TaskAssigneeStack::kShownAvatars;
        auto text = _overflowTexts.find(more);
        if (text == _overflowTexts.end())
            text = _overflowTexts.insert(more, QLatin1Char('+') + QString::number(more));
        const QRectF circle(origin.x() + TaskAssigneeStack::kStep * TaskAssigneeStack::kShownAvatars, origin.y(), d, d);
        paintTaskAssigneeOverflow(painter, circle, _bubbleText, *text, tokens);
    }
    painter.restore();
    return TaskAssigneeStack::stackSize(assignees.size()).width();
}

} // namespace tolvik
