#include "widgets/tasks/row/task_badge_painter.h"

#include "core/colors/domain_colors.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_identity.h"
#include "widgets/tasks/row/task_assignee_stack.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/tasks/row/task_meta_label.h"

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

size_t qHash(const TaskBadgePainter::PictureKey& key, size_t seed)
{
    return qHashMulti(seed, key.kind, key.id, key.name, key.a, key.b, key.shade, key.dprPercent);
}

template <typename Size, typename Draw>
const QPixmap& TaskBadgePainter::pictureOf(const PictureKey& key, double dpr, Size size, Draw draw)
{
    auto it = _pictures.find(key);
    if (it == _pictures.end()) {
        const QSizeF logical = size();
        QPixmap picture((logical * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter, QRectF(QPointF(0, 0), logical));
        painter.end();
        it = _pictures.insert(key, picture);
        ++_picturesCreated;
    }
    return *it;
}

namespace {

enum TaskBadgePictureKind { kBadgePictureCount = 1, kBadgePicturePerson, kBadgePictureAgent, kBadgePictureMore };

int badgePainterDprPercent(const QPainter& painter)
{
    return painter.device() ? qRound(painter.device()->devicePixelRatioF() * 100) : 100;
}

} // namespace

double TaskBadgePainter::paintSubtaskCount(QPainter& painter, const QPointF& origin, const SubtaskProgress& progress,
                                           const AppTokens& tokens)
{
    const int dprPercent = badgePainterDprPercent(painter);
    const PictureKey key{kBadgePictureCount, {}, {}, progress.done, progress.total, int(tokens.brightness), dprPercent};
    QString text;
    const QPixmap& picture = pictureOf(
        key, dprPercent / 100.0,
        [&] {
            text = QString::number(progress.done) + QLatin1Char('/') + QString::number(progress.total);
            const QFontMetricsF metrics(_metaText);
            return QSizeF(std::ceil(kBadgePainterMetaIcon + kBadgePainterMetaGap + metrics.horizontalAdvance(text)) + 1,
                          std::ceil(std::max(kBadgePainterMetaIcon, metrics.height())));
        },
        [&](QPainter& p, const QRectF& box) {
            paintTaskMetaLabel(p, box, _metaIcon, _subtaskGlyph, _metaText, text, tokens.ink(InkStep::ink30));
        });
    painter.drawPixmap(origin, picture);
    return picture.deviceIndependentSize().width();
}

double TaskBadgePainter::paintAssigneeStack(QPainter& painter, const QPointF& origin,
                                            const QList<TaskAssignment>& assignees, const AppTokens& tokens)
{
    if (assignees.isEmpty())
        return 0;
    const double d = TaskAssigneeStack::kDiameter;
    const auto disc = [d] { return QSizeF(d, d); };
    const int dprPercent = badgePainterDprPercent(painter);
    const double dpr = dprPercent / 100.0;
    const int shade = int(tokens.brightness);
    const qsizetype shown = std::min<qsizetype>(assignees.size(), TaskAssigneeStack::kShownAvatars);
    for (qsizetype j = 0; j < shown; ++j) {
        const TaskAssignment& assignee = assignees[j];
        const QPointF at(origin.x() + TaskAssigneeStack::kStep * j, origin.y());
        if (assignee.isAgent()) {
            const PictureKey key{kBadgePictureAgent, {}, {}, 0, 0, shade, dprPercent};
            painter.drawPixmap(at, pictureOf(key, dpr, disc, [&](QPainter& p, const QRectF& box) {
                const QColor accent = tokens.color(ColorRole::Accent);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(accent, 0.15));
                p.drawEllipse(box);
                paintTaskBadgeGlyph(p, box, _agentGlyph, _agentGlyphText, accent);
            }));
            continue;
        }
        const PictureKey key{kBadgePicturePerson, assignee.actorId, assignee.userName.value_or(QString()), 0, 0, shade,
                             dprPercent};
        painter.drawPixmap(at, pictureOf(key, dpr, disc, [&](QPainter& p, const QRectF& box) {
            const QString initials = avatarInitialsText(key.name, true);
            const QString seed = key.id.isEmpty() ? key.name : key.id;
            const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
            const QColor fill = personFill(colorForParticipant(seed, tokens.brightness), scheme.surface);
            paintAvatarDisc(p, box, fill, scheme.onSurface, initials, discFontOf(initials), nullptr);
        }));
    }
    if (assignees.size() > TaskAssigneeStack::kShownAvatars) {
        const qint64 more = assignees.size() - TaskAssigneeStack::kShownAvatars;
        const QPointF at(origin.x() + TaskAssigneeStack::kStep * TaskAssigneeStack::kShownAvatars, origin.y());
        const PictureKey key{kBadgePictureMore, {}, {}, more, 0, shade, dprPercent};
        painter.drawPixmap(at, pictureOf(key, dpr, disc, [&](QPainter& p, const QRectF& box) {
            paintTaskAssigneeOverflow(p, box, _bubbleText, QLatin1Char('+') + QString::number(more), tokens);
        }));
    }
    return TaskAssigneeStack::stackSize(assignees.size()).width();
}

} // namespace tolvik
