#include "widgets/meetings/invitee_chip.h"

#include "core/text/display_names.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/avatar_image.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kInviteeChipHeight = 28;
constexpr double kInviteeChipDisc = 20;
constexpr double kInviteeChipInset = 4;
constexpr double kInviteeChipGap = 6;
constexpr double kInviteeChipMark = 14;

} // namespace

InviteeChip::InviteeChip(QString label, std::optional<QString> userId, std::optional<QString> fullName,
                         std::optional<QString> avatarUrl, QWidget* parent)
    : AppInteraction(parent)
    , _label(std::move(label))
    , _userId(std::move(userId))
    , _fullName(std::move(fullName))
    , _avatarUrl(std::move(avatarUrl))
{
    setObjectName(QStringLiteral("inviteeChip"));
    if (_fullName && !_fullName->isEmpty())
        setToolTip(*_fullName);
    connect(this, &AppInteraction::tapped, this, [this] {
        if (_removable)
            Q_EMIT removeRequested();
    });
    setTapAvailable(false);
    refreshLabel();
}

InviteeChip::~InviteeChip() = default;

void InviteeChip::setRemovable(bool removable)
{
    if (_removable == removable)
        return;
    _removable = removable;
    setTapAvailable(removable);
    refreshLabel();
    updateGeometry();
    update();
}

void InviteeChip::setRevealRemoveOnHover(bool reveal)
{
    _revealOnHover = reveal;
    update();
}

bool InviteeChip::closeMarkShown() const
{
    if (!_removable)
        return false;
    return !_revealOnHover || touchLayout() || state().hovered;
}

void InviteeChip::refreshLabel()
{
    setAccessibleName(_removable ? _label + QStringLiteral(", tap to remove") : _label);
}

QFont InviteeChip::labelFont() const
{
    return AppleTypography::bodySmStyle().toFont();
}

QSize InviteeChip::contentSize() const
{
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(_label);
    double width = kInviteeChipInset + kInviteeChipDisc + kInviteeChipGap + text + 10;
    if (_removable)
        width += kInviteeChipMark;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(kInviteeChipHeight));
}

void InviteeChip::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = _removable && (state.hovered || state.pressed);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, tokens.ink(hot ? InkStep::ink12 : InkStep::ink08));

    const QRectF disc(box.left() + kInviteeChipInset, box.center().y() - kInviteeChipDisc / 2, kInviteeChipDisc,
                      kInviteeChipDisc);
    const QString seed = _fullName && !_fullName->isEmpty() ? *_fullName : _label;
    paintAvatarDisc(painter, disc, tokens.color(ColorRole::Accent), tokens.color(ColorRole::OnAccent),
                    avatarInitials(seed), 0.42);

    const double markWidth = _removable ? kInviteeChipMark : 0;
    QRectF text(disc.right() + kInviteeChipGap, box.top(), box.right() - disc.right() - kInviteeChipGap - markWidth - 8,
                box.height());
    painter.setFont(labelFont());
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(labelFont()).elidedText(_label, Qt::ElideRight, text.width()));
    if (closeMarkShown()) {
        const QRectF mark(text.right() + 2, box.top(), kInviteeChipMark, box.height());
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(mark, Qt::AlignCenter, QStringLiteral("×"));
    }
}

} // namespace tolvik
