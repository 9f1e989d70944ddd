#include "widgets/teams/invite_card_parts.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json_read.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

ThemedLabel* teamsText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); }, parent);
    label->setWordWrap(true);
    return label;
}

void setInviteAnswersBusy(AppButton* accept, AppButton* decline, bool busy)
{
    if (accept) {
        accept->setInteractionEnabled(!busy);
        accept->setLoading(busy);
    }
    if (decline)
        decline->setInteractionEnabled(!busy);
}

std::optional<QString> inviteText(const Json& invite, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(invite, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

QString inviteTeamName(const Json& invite)
{
    return JsonRead::text(invite, "team_name").value_or(QStringLiteral("a team"));
}

QString inviteAvatarLetter(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A letter outside the BMP stays whole.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString inviteInvitedLine(const Json& invite, bool withUsername)
{
    std::optional<QString> inviter = JsonRead::text(invite, "inviter_name");
    if (!inviter && withUsername)
        inviter = JsonRead::text(invite, "inviter_username");
    return inviter.value_or(QStringLiteral("Someone")) + QStringLiteral(" invited you as ")
           + JsonRead::text(invite, "role").value_or(QStringLiteral("member"));
}

InviteTeamAvatar::InviteTeamAvatar(QString letter, int size, QWidget* parent) : QWidget(parent), _letter(std::move(letter))
{
    setObjectName(QStringLiteral("inviteTeamAvatar"));
    setFixedSize(size, size);
    setAccessibleName(_letter);
    repaintOnThemeChange(this);
}

void InviteTeamAvatar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = tokens.color(ColorRole::Accent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, 0.15));
    painter.drawEllipse(QRectF(rect()));
    TextStyle style = AppleTypography::bodyStyle();
    style.size = height() * 0.42;
    style.weight = AppleTypography::semibold();
    painter.setFont(style.toFont());
    painter.setPen(accent);
    painter.drawText(rect(), Qt::AlignCenter, _letter);
}

InviteBanner::InviteBanner(const QString& text, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _color(std::move(color))
{
    setObjectName(QStringLiteral("inviteBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    _label = new ThemedLabel(
        text, [] { return AppleTypography::bodySmStyle().toFont(); }, _color, this);
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignCenter);
    layout->addWidget(_label);
}

QString InviteBanner::text() const
{
    return _label->text();
}

void InviteBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, withOpacity(_color(), 0.1));
}

InviteMessageBox::InviteMessageBox(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inviteMessage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    _label = new ThemedLabel(
        text,
        [] {
            QFont font = AppleTypography::bodySmStyle().toFont();
            font.setItalic(true);
            return font;
        },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    _label->setWordWrap(true);
    layout->addWidget(_label);
}

QString InviteMessageBox::text() const
{
    return _label->text();
}

void InviteMessageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, currentTokens().ink(5));
}

} // namespace tolvik
