#include "widgets/sharing/invite_by_email_row.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kInviteRowAtSign = 0xE04E;
constexpr double kInviteRowPadding = 8;

QFont inviteRowTitleFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 14;
    return style.toFont();
}

QFont inviteRowHintFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 10;
    return style.toFont();
}

} // namespace

InviteByEmailRow::InviteByEmailRow(QString email, bool busy, QWidget* parent)
    : AppInteraction(parent), _email(std::move(email)), _spinner(this)
{
    setObjectName(QStringLiteral("inviteByEmailRow"));
    setAccessibleName(QStringLiteral("Invite ") + _email);
    setFillWidth(true);
    setShrinkable(true);
    setBusy(busy);
    repaintOnThemeChange(this);
}

void InviteByEmailRow::setBusy(bool busy)
{
    _busy = busy;
    setTapAvailable(!busy);
    if (busy)
        _spinner.start();
    else
        _spinner.stop();
    update();
}

QSize InviteByEmailRow::contentSize() const
{
    const QFontMetricsF title(inviteRowTitleFont());
    const QFontMetricsF hint(inviteRowHintFont());
    const double text = title.height() + hint.height();
    const double width = kInviteRowPadding * 2 + kBadgeSize + 10
                         + std::max(title.horizontalAdvance(QStringLiteral("Invite ") + _email),
                                    hint.horizontalAdvance(QStringLiteral("Send email invitation")));
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(std::max<double>(kBadgeSize, text) + kInviteRowPadding))};
}

void InviteByEmailRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.hot()) {
        const double radius = AppRadii::current().base();
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, tokens.ink(InkStep::ink05));
    }
    const QRectF badge(box.left() + kInviteRowPadding, box.center().y() - kBadgeSize / 2.0, kBadgeSize, kBadgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.colors.success, 0.15));
    painter.drawEllipse(badge);
    if (_busy)
        paintAppGlyph(painter, badge, glyphs::kLoader, 14, tokens.colors.success, _spinner.degrees());
    else
        paintAppGlyph(painter, badge, kInviteRowAtSign, 12, tokens.colors.success);

    const QFont titleFont = inviteRowTitleFont();
    const QFont hintFont = inviteRowHintFont();
    const QFontMetricsF title(titleFont);
    const QFontMetricsF hint(hintFont);
    const double left = badge.right() + 10;
    const double width = std::max(0.0, box.right() - kInviteRowPadding - left);
    const double top = box.center().y() - (title.height() + hint.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(tokens.ink(InkStep::ink80));
    painter.drawText(QRectF(left, top, width, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(QStringLiteral("Invite ") + _email, Qt::ElideRight, width));
    painter.setFont(hintFont);
    painter.setPen(tokens.ink(InkStep::ink35));
    painter.drawText(QRectF(left, top + title.height(), width, hint.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     hint.elidedText(QStringLiteral("Send email invitation"), Qt::ElideRight, width));
}

} // namespace tolvik
