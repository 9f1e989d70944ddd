#include "widgets/meetings/speaker_pill.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/adaptive_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kSpeakerPillHeight = 22;
constexpr double kSpeakerPillInset = 8;
constexpr double kSpeakerPillGap = 4;
constexpr double kSpeakerPillGlyph = 12;
constexpr double kSpeakerPillTextMax = 200;

QFont speakerPillFont()
{
    QFont font = AppleTypography::captionStyle().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

struct SpeakerPillColours
{
    QColor fill;
    QColor text;
    std::optional<QColor> outline;
};

SpeakerPillColours speakerPillColours(const AppTokens& tokens, SpeakerPillTone tone, bool hot)
{
    const QColor accent = tokens.color(ColorRole::Accent);
    auto tint = [](QColor colour, double alpha) {
        colour.setAlphaF(alpha);
        return colour;
    };
    switch (tone) {
    case SpeakerPillTone::self:
        return {tint(accent, hot ? 0.30 : 0.20), tokens.color(ColorRole::TextPrimary), std::nullopt};
    case SpeakerPillTone::named:
        return {tokens.ink(hot ? InkStep::ink08 : InkStep::ink05), tokens.color(ColorRole::TextPrimary), std::nullopt};
    case SpeakerPillTone::guess:
        return {tint(accent, hot ? 0.16 : 0.08), accent, tint(accent, 0.6)};
    case SpeakerPillTone::unnamed:
        break;
    }
    return {tokens.ink(hot ? InkStep::ink08 : InkStep::ink03), tokens.color(ColorRole::TextSecondary), std::nullopt};
}

} // namespace

SpeakerPill::SpeakerPill(QString renameKey, QWidget* parent)
    : AppInteraction(parent)
{
    setTouchTarget(false);
    setRenameKey(renameKey);
    connect(this, &AppInteraction::tapped, this, [this] {
        if (!_busy)
            Q_EMIT pickerRequested(usesSheet(this));
    });
    refresh();
}

SpeakerPill::~SpeakerPill() = default;

void SpeakerPill::setShown(const SpeakerShown& shown)
{
    if (shown == _shown)
        return;
    _shown = shown;
    refresh();
}

void SpeakerPill::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    setTapAvailable(!busy);
    refresh();
}

void SpeakerPill::setRenameKey(const QString& key)
{
    _renameKey = key;
    setObjectName(QStringLiteral("speaker-pill-") + key);
}

void SpeakerPill::refresh()
{
    setAccessibleName(QStringLiteral("Name ") + _shown.text);
    setToolTip(_shown.text);
    updateGeometry();
    update();
}

QSize SpeakerPill::contentSize() const
{
    const double text = std::min(kSpeakerPillTextMax, QFontMetricsF(speakerPillFont()).horizontalAdvance(_shown.text));
    const double width = kSpeakerPillInset * 2 + text + kSpeakerPillGap + kSpeakerPillGlyph;
    return QSize(int(std::ceil(width)), int(kSpeakerPillHeight));
}

void SpeakerPill::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const SpeakerPillColours colours = speakerPillColours(tokens, _shown.tone, state.hot());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
    pill.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(pill, colours.fill);
    if (colours.outline) {
        painter.setPen(QPen(*colours.outline, 1));
        painter.drawPath(pill);
    }

    const QFont font = speakerPillFont();
    const QFontMetricsF metrics(font);
    const double textWidth = box.width() - kSpeakerPillInset * 2 - kSpeakerPillGap - kSpeakerPillGlyph;
    painter.setFont(font);
    painter.setPen(colours.text);
    const QRectF textBox(box.left() + kSpeakerPillInset, box.top(), std::max(0.0, textWidth), box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(_shown.text, Qt::ElideRight, textBox.width()));

    const QRectF glyph(textBox.right() + kSpeakerPillGap, box.center().y() - kSpeakerPillGlyph / 2, kSpeakerPillGlyph,
                       kSpeakerPillGlyph);
    QPen pen(colours.text, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (_busy) {
        // A still arc: the rename is short and the row repaints when it settles.
        painter.drawArc(glyph.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, 270 * 16);
        return;
    }
    // A chevron down: the pill opens a picker.
    const QPointF centre = glyph.center();
    QPainterPath chevron;
    chevron.moveTo(centre.x() - 3, centre.y() - 1.5);
    chevron.lineTo(centre.x(), centre.y() + 1.5);
    chevron.lineTo(centre.x() + 3, centre.y() - 1.5);
    painter.drawPath(chevron);
}

} // namespace tolvik
