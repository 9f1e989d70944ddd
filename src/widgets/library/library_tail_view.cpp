#include "widgets/library/library_tail_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr char32_t kTailRetryGlyph = 0xE145; // rotate-ccw
constexpr char32_t kTailMoreGlyph = 0xE06D;  // chevron-down

} // namespace

LibraryTailView::LibraryTailView(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("libraryTail"));
    setFillWidth(true);
    setShrinkable(true);
    setTouchTarget(false);
    _spinner = std::make_unique<SpinnerRotation>(this);
}

LibraryTailView::~LibraryTailView() = default;

void LibraryTailView::setTail(LibraryTailRow tail)
{
    _tail = std::move(tail);
    const bool loading = _tail.tail == LibraryTail::loading;
    // An offline tail fills by itself on the reconnect; tapping it could only fail again.
    setTapAvailable(!loading && _tail.tail != LibraryTail::offline);
    setAccessibleName(text());
    if (loading)
        _spinner->start();
    else
        _spinner->stop();
    update();
}

QString LibraryTailView::text() const
{
    switch (_tail.tail) {
    case LibraryTail::retry: return QStringLiteral("Couldn't load. Try again");
    case LibraryTail::more: return QStringLiteral("Show more");
    case LibraryTail::offline: return QStringLiteral("Offline. Shows once this computer is back online");
    case LibraryTail::loading: break;
    }
    return {};
}

QSize LibraryTailView::contentSize() const
{
    return {160, touchLayout() ? 44 : 32};
}

void LibraryTailView::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const double start = box.left() + _tail.depth * 12 + 24;
    const double midY = box.center().y();
    if (_tail.tail == LibraryTail::loading) {
        paintAppGlyph(painter, QRectF(start, midY - 6, 12, 12), glyphs::kLoader, 12, tokens.ink(30), _spinner->degrees());
        return;
    }
    if (_tail.tail == LibraryTail::offline) {
        painter.setFont(AppleTypography::bodyStyle().toFont());
        painter.setPen(tokens.ink(40));
        painter.drawText(QRectF(start, box.top(), box.right() - start, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        return;
    }
    if (state.hot()) {
        QPainterPath path;
        const QRectF fill(start - 4, box.top(), box.right() - start + 4, box.height());
        path.addRoundedRect(fill, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(path, tokens.ink(5));
    }
    paintAppGlyph(painter, QRectF(start, midY - 6, 12, 12),
                  _tail.tail == LibraryTail::retry ? kTailRetryGlyph : kTailMoreGlyph, 12, tokens.ink(30));
    painter.setFont(AppleTypography::bodyStyle().toFont());
    painter.setPen(tokens.ink(50));
    painter.drawText(QRectF(start + 18, box.top(), box.right() - start - 18, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tolvik
