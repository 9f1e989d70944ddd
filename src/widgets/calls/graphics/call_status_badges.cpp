#include "widgets/calls/graphics/call_status_badges.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

namespace {

QColor callStatusBadgeGlyphColor(CallBadgeTone tone, const AppTokens& tokens)
{
    switch (tone) {
    case CallBadgeTone::success:
        return tokens.colors.success;
    case CallBadgeTone::destructive:
        return tokens.color(ColorRole::Error);
    case CallBadgeTone::neutral:
        break;
    }
    return tokens.color(ColorRole::TextPrimary);
}

} // namespace

CallStatusBadge::CallStatusBadge(CallBadge badge, int edge, QWidget* parent)
    : QWidget(parent), _badge(std::move(badge)), _edge(edge)
{
    setObjectName(QStringLiteral("callStatusBadge"));
    setAccessibleName(_badge.label);
    setToolTip(_badge.label);
    setFixedSize(edge, edge);
    if (_badge.spinning) {
        _turn = std::make_unique<SpinnerRotation>(this);
        _turn->start();
    }
}

CallStatusBadge::~CallStatusBadge() = default;

bool CallStatusBadge::spinning() const
{
    return _turn && _turn->isStarted();
}

void CallStatusBadge::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.colors.surfaceDetail, 0.8));
    const QRectF box(0, 0, _edge, _edge);
    painter.drawEllipse(box);
    const QColor glyph = callStatusBadgeGlyphColor(_badge.tone, tokens);
    if (_turn)
        paintAppGlyph(painter, box, glyphs::kLoader, _edge * 0.6, glyph, _turn->degrees());
    else
        paintAppGlyph(painter, box, _badge.icon, _edge * 0.6, glyph);
}

CallStatusBadges::CallStatusBadges(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("callStatusBadges"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int CallStatusBadges::badgeEdge(std::optional<QSizeF> tileSize)
{
    if (!tileSize)
        return kDefaultEdge;
    const double shorter = std::min(tileSize->width(), tileSize->height());
    return std::min(kMaxTileEdge, static_cast<int>(std::round(shorter * 0.14)));
}

qsizetype CallStatusBadges::shownCount(qsizetype badges, std::optional<QSizeF> tileSize)
{
    return tileSize && tileSize->width() < kNarrowTile ? std::min<qsizetype>(badges, 2) : badges;
}

void CallStatusBadges::setInputs(const CallPerson& person, bool sharing, bool mutedForMe,
                                 std::optional<QSizeF> tileSize)
{
    QList<CallBadge> all = personBadges(person, mutedForMe, sharing);
    all = all.first(shownCount(all.size(), tileSize));
    const int edge = badgeEdge(tileSize);
    bool same = edge == _edge && all.size() == _badges.size();
    for (qsizetype i = 0; same && i < all.size(); ++i)
        same = _badges.at(i)->badge() == all.at(i);
    if (same)
        return;
    qDeleteAll(_badges);
    _badges.clear();
    _edge = edge;
    int x = 0;
    for (const CallBadge& badge : all) {
        auto* item = new CallStatusBadge(badge, edge, this);
        item->move(x, 0);
        item->show();
        _badges.append(item);
        x += edge + kSpacing;
    }
    setVisible(!_badges.isEmpty());
    updateGeometry();
    resize(sizeHint());
}

QSize CallStatusBadges::sizeHint() const
{
    if (_badges.isEmpty())
        return {0, 0};
    const auto count = static_cast<int>(_badges.size());
    return {count * _edge + (count - 1) * kSpacing, _edge};
}

} // namespace tolvik
