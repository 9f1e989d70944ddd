#include "widgets/community/community_badges.h"

#include "core/colors/status_hue.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QPainter>

namespace tolvik {

namespace {

constexpr double kCommunityPillPadX = 8;
constexpr double kCommunityPillIcon = 11;
constexpr double kCommunityPillGap = 4;
constexpr int kCommunityPillHeight = 20;

QFont communityPillFont()
{
    return AppleTypography::role(600, 11).toFont();
}

QColor communityWithAlpha(QColor color, int percent)
{
    color.setAlphaF(color.alphaF() * percent / 100.0);
    return color;
}

StatusHue communityPostTypeHue(CommunityPostType type)
{
    switch (type) {
    case CommunityPostType::discussion: return StatusHue::gray;
    case CommunityPostType::bounty: return StatusHue::orange;
    case CommunityPostType::mission: return StatusHue::greenBright;
    case CommunityPostType::project: return StatusHue::purple;
    case CommunityPostType::job: return StatusHue::blue;
    case CommunityPostType::announcement: return StatusHue::blue;
    case CommunityPostType::activity: return StatusHue::green;
    }
    return StatusHue::gray;
}

} // namespace

CommunityPill::CommunityPill(const QString& text, ColorsFn colors, char32_t icon, bool stadium, QWidget* parent)
    : QWidget(parent), _text(text), _colors(std::move(colors)), _icon(icon), _stadium(stadium)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

CommunityPill::ColorsFn CommunityPill::tint(std::function<QColor()> color, int fillPercent)
{
    return [color = std::move(color), fillPercent] {
        const QColor c = color();
        return Colors{c, communityWithAlpha(c, fillPercent)};
    };
}

QSize CommunityPill::sizeHint() const
{
    const QFontMetrics metrics(communityPillFont());
    double width = 2 * kCommunityPillPadX + metrics.horizontalAdvance(_text);
    if (_icon)
        width += kCommunityPillIcon + kCommunityPillGap;
    return {int(std::ceil(width)), kCommunityPillHeight};
}

void CommunityPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors c = _colors();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = _stadium ? box.height() / 2 : currentTokens().radii.small;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.fill);
    painter.drawRoundedRect(box, radius, radius);
    double x = kCommunityPillPadX;
    if (_icon) {
        paintAppGlyph(painter, QRectF(x, (height() - kCommunityPillIcon) / 2, kCommunityPillIcon, kCommunityPillIcon),
                      _icon, kCommunityPillIcon, c.text);
        x += kCommunityPillIcon + kCommunityPillGap;
    }
    const QFont font = communityPillFont();
    painter.setFont(font);
    painter.setPen(c.text);
    const QRectF textBox(x, 0, width() - x - kCommunityPillPadX + 1, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(_text, Qt::ElideRight, int(textBox.width())));
}

QColor communityPostTypeColor(CommunityPostType type, Brightness brightness)
{
    return statusHueColor(communityPostTypeHue(type), brightness);
}

char32_t communityPostTypeIcon(CommunityPostType type)
{
    switch (type) {
    case CommunityPostType::discussion: return communityglyphs::kDiscussion;
    case CommunityPostType::bounty: return communityglyphs::kBounty;
    case CommunityPostType::mission:
    case CommunityPostType::project: return communityglyphs::kProject;
    case CommunityPostType::job: return communityglyphs::kJob;
    case CommunityPostType::announcement: return communityglyphs::kAnnouncement;
    case CommunityPostType::activity: return communityglyphs::kShipped;
    }
    return communityglyphs::kDiscussion;
}

CommunityPostTypeBadge::CommunityPostTypeBadge(CommunityPostType type, QWidget* parent)
    : CommunityPill(communityPostTypeLabel(type),
                    tint([type] { return communityPostTypeColor(type, currentTokens().brightness); }, 13),
                    communityPostTypeIcon(type), true, parent),
      _type(type)
{
    setObjectName(QStringLiteral("community-type-badge"));
}

QString CommunityScopeBadge::labelFor(const CommunityPost& post, const std::optional<QString>& scopeName)
{
    if (!post.teamId)
        return QStringLiteral("Public");
    return scopeName && !scopeName->isEmpty() ? *scopeName : QStringLiteral("Workspace");
}

CommunityScopeBadge::CommunityScopeBadge(const CommunityPost& post, const std::optional<QString>& scopeName,
                                         QWidget* parent)
    : CommunityPill(labelFor(post, scopeName),
                    post.teamId ? CommunityPill::ColorsFn([] {
                        return Colors{currentTokens().ink(60), currentTokens().ink(5)};
                    })
                                : tint([] { return statusHueColor(StatusHue::orange, currentTokens().brightness); }, 10),
                    post.teamId ? communityglyphs::kGroup : communityglyphs::kPublic, false, parent),
      _public(!post.teamId)
{
    setObjectName(QStringLiteral("community-scope-badge"));
}

QColor CommunityBountyStatusChip::colorFor(BountyStatus status)
{
    const AppTokens& tokens = currentTokens();
    switch (status) {
    case BountyStatus::open: return tokens.colors.success;
    case BountyStatus::claimed:
    case BountyStatus::inProgress: return tokens.colors.warning;
    case BountyStatus::submitted:
    case BountyStatus::completed: return tokens.colors.mePrimary;
    case BountyStatus::disputed: return tokens.colors.destructive;
    }
    return tokens.colors.success;
}

CommunityBountyStatusChip::CommunityBountyStatusChip(BountyStatus status, QWidget* parent)
    : CommunityPill(bountyStatusLabel(status), tint([status] { return colorFor(status); }, 15), 0, true, parent),
      _status(status)
{
    setObjectName(QStringLiteral("community-bounty-status"));
}

} // namespace tolvik
