#include "widgets/meeting_capture/meeting_app_tile.h"

#include "core/colors/domain_colors.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvik {

QString meetingAppInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.contains(QLatin1String("meet"), Qt::CaseInsensitive))
        return QStringLiteral("M");
    if (trimmed.contains(QLatin1String("teams"), Qt::CaseInsensitive))
        return QStringLiteral("T");
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A whole character, so a name that starts outside the basic plane keeps its first letter.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QColor meetingAppHue(const AppTokens& tokens, const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("tolvik"))
        return tokens.colors.mePrimary;
    if (lower.contains(QLatin1String("whatsapp")))
        return QColor::fromRgba(0xFF25D366);
    if (lower.contains(QLatin1String("meet")))
        return QColor::fromRgba(0xFF00897B);
    if (lower.contains(QLatin1String("zoom")))
        return QColor::fromRgba(0xFF0B5CFF);
    if (lower.contains(QLatin1String("teams")))
        return QColor::fromRgba(0xFF5059C9);
    if (lower.contains(QLatin1String("outlook")))
        return QColor::fromRgba(0xFF0078D4);
    return colorForParticipant(lower, tokens.brightness);
}

int meetingAppTileEdge(MeetingAppTileSize size)
{
    return size == MeetingAppTileSize::heading ? 32 : 22;
}

MeetingAppTile::MeetingAppTile(QString appName, MeetingAppTileSize size, QWidget* parent)
    : QWidget(parent), _appName(std::move(appName)), _size(size)
{
    setFixedSize(sizeHint());
    setToolTip(_appName);
    // The tooltip names the app; the tile itself is decoration beside the row's text.
    setAccessibleName(QString());
}

void MeetingAppTile::setAppName(const QString& appName)
{
    if (appName == _appName)
        return;
    _appName = appName;
    setToolTip(_appName);
    update();
}

QSize MeetingAppTile::sizeHint() const
{
    const int edge = meetingAppTileEdge(_size);
    return {edge, edge};
}

void paintMeetingAppTile(QPainter& painter, const QRectF& box, const QString& appName, MeetingAppTileSize size)
{
    const AppTokens& tokens = currentTokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = size == MeetingAppTileSize::heading ? tokens.radii.medium : tokens.radii.small;
    QPainterPath square;
    square.addRoundedRect(box, radius, radius);
    painter.fillPath(square, meetingAppHue(tokens, appName));
    QFont font = size == MeetingAppTileSize::heading ? AppleTypography::captionStyle().toFont() : QFont(tokens.bodyFont);
    if (size == MeetingAppTileSize::inline_)
        font.setPixelSize(box.height() < 20 ? 9 : 10);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(tokens.color(ColorRole::OnAccent));
    painter.drawText(box, Qt::AlignCenter, meetingAppInitial(appName));
    painter.restore();
}

void MeetingAppTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMeetingAppTile(painter, QRectF(rect()), _appName, _size);
}

RecordPill::RecordPill(QWidget* parent) : AppInteraction(parent)
{
    setAccessibleName(QStringLiteral("Record a meeting"));
    setToolTip(QStringLiteral("Record a meeting"));
}

void RecordPill::setRecordable(bool recordable)
{
    setInteractionEnabled(recordable);
    update();
}

QSize RecordPill::contentSize() const
{
    QFont font = AppleTypography::microStyle().toFont();
    font.setWeight(QFont::DemiBold);
    const int label = QFontMetrics(font).horizontalAdvance(QStringLiteral("Record"));
    return {10 + 8 + 6 + label + 12, 24};
}

void RecordPill::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(paintedOpacity());
    QColor red = tokens.color(ColorRole::Error);
    if (state.hot())
        red = red.darker(110);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, red);
    const QColor onRed = tokens.color(ColorRole::OnAccent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(onRed);
    painter.drawEllipse(QRectF(box.left() + 10, box.center().y() - 4, 8, 8));
    QFont font = AppleTypography::microStyle().toFont();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(onRed);
    painter.drawText(box.adjusted(24, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Record"));
}

} // namespace tolvik
