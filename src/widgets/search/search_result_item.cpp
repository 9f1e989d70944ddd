#include "widgets/search/search_result_item.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {
namespace search_item_detail {

constexpr char32_t kGlyphDocument = 0xE0CC; // file-text
constexpr char32_t kGlyphTask = 0xE16A;     // check-square
constexpr char32_t kGlyphChat = 0xE116;     // message-circle
constexpr char32_t kGlyphPerson = 0xE19F;   // user
constexpr char32_t kGlyphDecision = 0xE0E0; // gavel
constexpr char32_t kGlyphAgent = 0xE1BB;    // bot
constexpr char32_t kGlyphOther = 0xE082;    // circle-help
constexpr char32_t kGlyphThread = 0xE40D;   // messages-square
constexpr int kIconBox = 32;
constexpr int kPadding = 10;

} // namespace search_item_detail

char32_t searchResultGlyph(const SearchResult& hit)
{
    using namespace search_item_detail;
    if (hit.isThread())
        return kGlyphThread;
    switch (hit.type) {
    case SearchResultType::document: return kGlyphDocument;
    case SearchResultType::task: return kGlyphTask;
    case SearchResultType::chat: return kGlyphChat;
    case SearchResultType::person: return kGlyphPerson;
    case SearchResultType::decision: return kGlyphDecision;
    case SearchResultType::agent: return kGlyphAgent;
    case SearchResultType::other: break;
    }
    return kGlyphOther;
}

QColor searchResultAccent(SearchResultType type)
{
    const Brightness brightness = currentTokens().brightness;
    switch (type) {
    case SearchResultType::task: return AppleColors::getPrimaryColor(QStringLiteral("work"), brightness);
    case SearchResultType::person:
    case SearchResultType::decision:
    case SearchResultType::agent: return AppleColors::getPrimaryColor(QStringLiteral("community"), brightness);
    case SearchResultType::document:
    case SearchResultType::chat:
    case SearchResultType::other: break;
    }
    return AppleColors::getPrimaryColor(QStringLiteral("me"), brightness);
}

SearchResultItem::SearchResultItem(SearchResult hit, QWidget* parent)
    : QWidget(parent), _hit(std::move(hit)), _live(_hit.route().has_value()), _selection([this] { update(); })
{
    setObjectName(QStringLiteral("search-result-item"));
    setAccessibleName(_hit.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    if (_live)
        setCursor(Qt::PointingHandCursor);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void SearchResultItem::setHit(SearchResult hit)
{
    _hit = std::move(hit);
    _live = _hit.route().has_value();
    setAccessibleName(_hit.title);
    if (_live)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

QSize SearchResultItem::sizeHint() const
{
    return {400, kHeight};
}

void SearchResultItem::setSelected(bool selected, bool animate)
{
    if (selected == _selected)
        return;
    _selected = selected;
    if (animate)
        _selection.animateTo(selected ? 1.0 : 0.0, currentTokens().motion.fastMs);
    else
        _selection.jumpTo(selected ? 1.0 : 0.0);
    update();
}

void SearchResultItem::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (_live)
        Q_EMIT hovered();
}

void SearchResultItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (_live && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void SearchResultItem::paintEvent(QPaintEvent*)
{
    using namespace search_item_detail;
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_live)
        p.setOpacity(0.5);
    const QColor me = AppleColors::getPrimaryColor(QStringLiteral("me"), tokens.brightness);
    const double t = _selection.value();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (t > 0) {
        QPainterPath path;
        path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        p.fillPath(path, withOpacity(me, 0.10 * t));
        p.setPen(QPen(withOpacity(me, 0.5 * t), 1));
        p.drawPath(path);
    }

    // The type's glyph on a tinted square.
    const QColor accent = searchResultAccent(_hit.type);
    const QRectF icon(kPadding, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    QPainterPath square;
    square.addRoundedRect(icon, tokens.radii.small * 2, tokens.radii.small * 2);
    p.fillPath(square, withOpacity(accent, 0.15));
    paintAppGlyph(p, icon, searchResultGlyph(_hit), 16, accent);

    // The type badge at the end.
    const QString label = searchResultTypeLabel(_hit.type);
    const QFont badgeFont = AppleTypography::role(500, 11).toFont();
    const QFontMetricsF badgeMetrics(badgeFont);
    const double badgeWidth = badgeMetrics.horizontalAdvance(label) + 12;
    const QRectF badge(width() - kPadding - badgeWidth, (height() - 20) / 2.0, badgeWidth, 20);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 10, 10);
    p.fillPath(badgePath, withOpacity(accent, 0.12));
    p.setFont(badgeFont);
    p.setPen(accent);
    p.drawText(badge, Qt::AlignCenter, label);

    // Title and detail between them, one line each.
    const double left = icon.right() + 12;
    const double textWidth = std::max(0.0, badge.left() - 12 - left);
    const QFont titleFont = AppleTypography::role(500, 14).toFont();
    const QFont detailFont = AppleTypography::role(400, 12).toFont();
    const std::optional<QString> detail = _hit.detail();
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double block = titleMetrics.height() + (detail ? 2 + detailMetrics.height() : 0);
    double y = (height() - block) / 2.0;
    p.setFont(titleFont);
    p.setPen(t > 0.5 ? me : tokens.colors.label);
    p.drawText(QRectF(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(_hit.title, Qt::ElideRight, textWidth));
    if (detail) {
        y += titleMetrics.height() + 2;
        p.setFont(detailFont);
        p.setPen(tokens.colors.secondaryLabel);
        p.drawText(QRectF(left, y, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   detailMetrics.elidedText(*detail, Qt::ElideRight, textWidth));
    }
}

} // namespace tolvik
