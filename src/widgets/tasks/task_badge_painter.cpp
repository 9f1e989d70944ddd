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
#include <cmath>

namespace tolvik {

namespace {

constexpr double kBadgePainterMetaIcon = 12;
constexpr double kBadgePainterMetaGap = 4;
constexpr char32_t kBadgePainterAgentGlyph = 0xE412;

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

template <typename Draw>
const QPixmap& TaskBadgePainter::pictureOf(const QString& key, const QSizeF& logical, double dpr, Draw draw)
{
    const QString fullKey = key + QLatin1Char('@') + QString::number(dpr);
    auto it = _pictures.find(fullKey);
    if (it == _pictures.end()) {
        QPixmap picture((logical * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter, QRectF(QPointF(0, 0), logical));
        painter.end();
        it = _pictures.insert(fullKey, picture);
        ++_picturesCreated;
    }
    return *it;
}

double TaskBadgePainter::paintSubtaskCount(QPainter& painter, const QPointF& origin, const SubtaskProgress& progress,
                                           const AppTokens& tokens)
{
    const QString key = QStringLiteral("count:%1/%2:%3").arg(progress.done).arg(progress.total).arg(int(tokens.brightness));
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    auto found = _pictures.constFind(key + QLatin1Char('@') + QString::number(dpr));
    if (found == _pictures.constEnd()) {
        const QString text = QString::number(progress.done) + QLatin1Char('/') + QString::number(progress.total);
        const QFontMetricsF metrics(_metaText);
        const QSizeF size(std::ceil(kBadgePainterMetaIcon + kBadgePainterMetaGap + metrics.horizontalAdvance(text)) + 1,
                          std::ceil(std::max(kBadgePainterMetaIcon, metrics.height())));
        const QColor ink = tokens.ink(InkStep::ink30);
        pictureOf(key, size, dpr, [&](QPainter& p, const QRectF& box) {
            paintTaskMetaLabel(p, box, _metaIcon, _subtaskGlyph, _metaText, text, ink);
        });
        found = _pictures.constFind(key + QLatin1Char('@') + QString::number(dpr));
    }
    painter.drawPixmap(origin, *found);
    return found->deviceIndependentSize().width();
}

double TaskBadgePainter::paintAssigneeStack(QPainter& painter, const QPointF& origin,
                                            const QList<TaskAssignment>& assignees, const AppTokens& tokens)
{
    if (assignees.isEmpty())
        return 0;
    const double d = TaskAssigneeStack::kDiameter;
    const QSizeF disc(d, d);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int shade = int(tokens.brightness);
    const qsizetype shown = std::min<qsizetype>(assignees.size(), TaskAssigneeStack::kShownAvatars);
    for (qsizetype j = 0; j < shown; ++j) {
        const TaskAssignment& assignee = assignees[j];
        const QPointF at(origin.x() + TaskAssigneeStack::kStep * j, origin.y());
        if (assignee.isAgent()) {
            const QColor accent = tokens.color(ColorRole::Accent);
            painter.drawPixmap(at, pictureOf(QStringLiteral("agent:%1").arg(shade), disc, dpr,
                                             [&](QPainter& p, const QRectF& box) {
                                                 p.setPen(Qt::NoPen);
                                                 p.setBrush(withOpacity(accent, 0.15));
                                                 p.drawEllipse(box);
                                                 paintTaskBadgeGlyph(p, box, _agentGlyph, _agentGlyphText, accent);
                                             }));
            continue;
        }
        const QString name = assignee.userName.value_or(QString());
        const QString key = QStringLiteral("person:%1:%2:%3").arg(assignee.actorId, name).arg(shade);
        painter.drawPixmap(at, pictureOf(key, disc, dpr, [&](QPainter& p, const QRectF& box) {
            const QString initials = avatarInitialsText(name, true);
            const QString seed = assignee.actorId.isEmpty() ? name : assignee.actorId;
            const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
            const QColor fill = personFill(colorForParticipant(seed, tokens.brightness), scheme.surface);
            paintAvatarDisc(p, box, fill, scheme.onSurface, initials, discFontOf(initials), nullptr);
        }));
    }
    if (assignees.size() > TaskAssigneeStack::kShownAvatars) {
        const qint64 more = assignees.size() - TaskAssigneeStack::kShownAvatars;
        const QPointF at(origin.x() + TaskAssigneeStack::kStep * TaskAssigneeStack::kShownAvatars, origin.y());
        painter.drawPixmap(at, pictureOf(QStringLiteral("more:%1:%2").arg(more).arg(shade), disc, dpr,
                                         [&](QPainter& p, const QRectF& box) {
                                             paintTaskAssigneeOverflow(p, box, _bubbleText,
                                                                       QLatin1Char('+') + QString::number(more), tokens);
                                         }));
    }
    return TaskAssigneeStack::stackSize(assignees.size()).width();
}

} // namespace tolvik
