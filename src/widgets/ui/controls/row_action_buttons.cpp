#include "widgets/ui/controls/row_action_buttons.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/pressable.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace tolvik {
namespace row_action_detail {

constexpr char32_t kRestoreGlyph = 0xE148;
constexpr char32_t kRetryGlyph = 0xE145;
constexpr char32_t kReplyGlyph = 0xE22A;
constexpr char32_t kDeleteGlyph = 0xE18E;
constexpr char32_t kFollowingGlyph = 0xE05A;
constexpr char32_t kFollowGlyph = 0xE059;

// A comment action: glyph 12, 2 apart from a 10-point label, in one colour.
Pressable* commentAction(char32_t glyph, const QString& label, bool error)
{
    auto* p = new Pressable;
    p->setObjectName(error ? QStringLiteral("comment-delete") : QStringLiteral("comment-reply"));
    p->setAccessibleName(label);
    const QFont font = AppleTypography::role(AppleTypography::regular(), 10).toFont();
    const double w = 4 + 12 + 2 + QFontMetricsF(font).horizontalAdvance(label) + 4;
    auto* sizer = new QWidget;
    sizer->setFixedSize(int(std::ceil(w)), 16);
    p->setContent(sizer);
    p->setPaint([glyph, label, error, font](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        const AppTokens& tokens = currentTokens();
        const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
        const QColor fg = error ? scheme.error
                                : (scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
        if (state.hot()) {
            const double r = AppRadii(tokens).radiusSm();
            QPainterPath path;
            path.addRoundedRect(box, r, r);
            painter.fillPath(path, tokens.ink(8));
        }
        paintAppGlyph(painter, QRectF(box.left() + 4, box.center().y() - 6, 12, 12), glyph, 12, fg);
        painter.setFont(font);
        painter.setPen(fg);
        painter.drawText(QRectF(box.left() + 18, box.top(), box.width() - 18, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    });
    p->setCursorOverride(Qt::PointingHandCursor);
    return p;
}

} // namespace row_action_detail

// --- RestoreButton ---

RestoreButton::RestoreButton(RestoreFn onRestore, QWidget* parent)
    : AppInteraction(parent), _onRestore(std::move(onRestore)), _spinner(this)
{
    setObjectName(QStringLiteral("restore-button"));
    setAccessibleName(QStringLiteral("Restore"));
    setTouchTarget(false);
    connect(this, &AppInteraction::tapped, this, [this] { spawn(restore(), "restore button"); });
}

void RestoreButton::setBusy(bool busy)
{
    _busy = busy;
    setInteractionEnabled(!busy);
    if (busy)
        _spinner.start();
    else
        _spinner.stop();
}

QCoro::Task<void> RestoreButton::restore()
{
    if (_busy || !_onRestore)
        co_return;
    setBusy(true);
    QPointer<RestoreButton> self(this);
    const RestoreFn action = _onRestore;
    try {
        co_await action();
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

QFont RestoreButton::labelFont() const
{
    return AppleTypography::captionStyle().toFont();
}

QSize RestoreButton::contentSize() const
{
    const double w = 10 + 14 + 8 + QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("Restore")) + 10;
    return {int(std::ceil(w)), 32};
}

void RestoreButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const double r = tokens.spacing.buttonBorderRadius;
    const double bw = tokens.spacing.borderWidthThin;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), r, r);
    if (hotProgress() > 0)
        painter.fillPath(path, withOpacity(tokens.ink(8), tokens.ink(8).alphaF() * hotProgress()));
    painter.setPen(QPen(tokens.ink(15), bw));
    painter.drawPath(path);
    const QColor fg = tokens.colors.label;
    const QRectF lead(box.left() + 10, box.center().y() - 7, 14, 14);
    if (_busy)
        paintAppGlyph(painter, lead, glyphs::kLoader, 12, fg, _spinner.degrees());
    else
        paintAppGlyph(painter, lead, row_action_detail::kRestoreGlyph, 14, fg);
    painter.setFont(labelFont());
    painter.setPen(fg);
    painter.drawText(QRectF(lead.right() + 8, box.top(), box.width(), box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Restore"));
    paintFocusRing(painter, box, r, tokens, focusProgress());
}

// --- InlineRetryButton ---

InlineRetryButton::InlineRetryButton(const QString& message, const QString& semanticLabel, QWidget* parent)
    : AppInteraction(parent)
{
    setObjectName(QStringLiteral("inline-retry-button"));
    setTouchTarget(false);
    setToolTip(message);
    setAccessibleName(semanticLabel);
}

QFont InlineRetryButton::labelFont() const
{
    return AppleTypography::role(400, 12).toFont();
}

QSize InlineRetryButton::contentSize() const
{
    const double w = 8 + 12 + 4 + QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("Retry")) + 8;
    return {int(std::ceil(w)), 28};
}

void InlineRetryButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const QColor error = ThemeController::instance().theme().colorScheme.error;
    const double r = currentTokens().spacing.buttonBorderRadius;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    painter.fillPath(path, withOpacity(error, 0.08 + 0.08 * hotProgress()));
    paintAppGlyph(painter, QRectF(box.left() + 8, box.center().y() - 6, 12, 12), row_action_detail::kRetryGlyph, 12, error);
    painter.setFont(labelFont());
    painter.setPen(error);
    painter.drawText(QRectF(box.left() + 24, box.top(), box.width() - 24, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Retry"));
}

// --- FollowToggle ---

FollowToggle::FollowToggle(const QString& key, QWidget* parent)
    : AppIconButton(row_action_detail::kFollowGlyph, QStringLiteral("Follow"), parent)
{
    setObjectName(key);
    setBoxSize(32);
    setIconSize(16);
    setIdleInk(30);
    setHoverInk(60);
    setTintedInk(70);
    setTintedHoverInk(10);
    setAdaptive(true);
}

void FollowToggle::setFollowState(bool following, const QString& lockReason, bool busy)
{
    const bool locked = !lockReason.isEmpty();
    const bool shownFollowing = locked || following;
    _label = locked ? QStringLiteral("Following: ") + lockReason
                    : (following ? QStringLiteral("Following") : QStringLiteral("Follow"));
    setIcon(shownFollowing ? row_action_detail::kFollowingGlyph : row_action_detail::kFollowGlyph);
    setTinted(shownFollowing);
    setLoading(!locked && busy);
    setInteractionEnabled(!locked);
    setTooltip(_label);
    setShowTooltip(!locked);
    // Locked: the reason alone is the hover text.
    if (locked)
        setToolTip(lockReason);
}

// --- CommentActions ---

CommentActions::CommentActions(bool canReply, bool canDelete, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comment-actions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (canReply) {
        auto* reply = row_action_detail::commentAction(row_action_detail::kReplyGlyph, QStringLiteral("Reply"), false);
        connect(reply, &AppInteraction::tapped, this, &CommentActions::replyRequested);
        row->addWidget(reply);
    }
    if (canDelete) {
        auto* remove = row_action_detail::commentAction(row_action_detail::kDeleteGlyph, QStringLiteral("Delete"), true);
        connect(remove, &AppInteraction::tapped, this, &CommentActions::deleteRequested);
        row->addWidget(remove);
    }
    row->addStretch(1);
}

} // namespace tolvik
