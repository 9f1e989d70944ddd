#include "widgets/ui/controls/small_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kSmallButtonHeight = 32;
constexpr double kSmallButtonLead = 16;
constexpr double kSmallButtonGap = 6;

// The kit's ring, painted last so the fill does not cover it.
void smallButtonPaintFocus(QPainter& painter, const QRectF& box, double radius, double progress)
{
    paintFocusRing(painter, box, radius, currentTokens(), progress);
}

} // namespace

SmallButton::SmallButton(const QString& label, SmallButtonTone tone, QWidget* parent)
    : Pressable(parent), _label(label), _tone(tone), _spinner(this)
{
    setObjectName(QStringLiteral("small-button"));
    setAccessibleName(label);
}

void SmallButton::setLabel(const QString& label)
{
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void SmallButton::setIcon(char32_t glyph)
{
    _icon = glyph;
    updateGeometry();
    update();
}

void SmallButton::setAvatar(QWidget* avatar)
{
    delete _avatar;
    _avatar = avatar;
    if (_avatar) {
        _avatar->setParent(this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->setFixedSize(16, 16);
        _avatar->show();
    }
    updateGeometry();
    placeAvatar();
}

void SmallButton::setTone(SmallButtonTone tone)
{
    _tone = tone;
    update();
}

void SmallButton::setLoading(bool loading)
{
    _loading = loading;
    if (loading)
        _spinner.start();
    else
        _spinner.stop();
    updateGeometry();
    placeAvatar();
    update();
}

QColor SmallButton::fill(Brightness brightness, bool primary, bool highlighted)
{
    if (primary) {
        const QColor p = AppleColors::getPrimary(brightness);
        return highlighted ? withOpacity(p, 0.9) : p;
    }
    return highlighted ? AppleColors::getInk(8, brightness) : QColor(Qt::transparent);
}

QColor SmallButton::foreground() const
{
    const AppTokens& tokens = currentTokens();
    return _tone == SmallButtonTone::primary ? AppleColors::getPrimaryForeground(tokens.brightness) : tokens.ink(70);
}

QFont SmallButton::labelFont() const
{
    return AppleTypography::role(500, 14).toFont();
}

QSize SmallButton::contentSize() const
{
    double w = 2 * horizontalPadding() + QFontMetricsF(labelFont()).horizontalAdvance(_label);
    if (hasLeading())
        w += kSmallButtonLead + kSmallButtonGap;
    return {int(std::ceil(w)), int(kSmallButtonHeight)};
}

void SmallButton::resizeEvent(QResizeEvent* event)
{
    Pressable::resizeEvent(event);
    placeAvatar();
}

void SmallButton::placeAvatar()
{
    if (!_avatar)
        return;
    const QRectF box = contentRect();
    _avatar->setVisible(!_loading);
    _avatar->move(int(box.left() + horizontalPadding()), int(box.center().y() - 8));
}

void SmallButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double r = tokens.spacing.buttonBorderRadius;
    const bool primary = _tone == SmallButtonTone::primary;
    const QColor bg = mixColors(fill(tokens.brightness, primary, false), fill(tokens.brightness, primary, true),
                                     hotProgress());
    const double bw = _tone == SmallButtonTone::outline ? tokens.spacing.borderWidthHairline : 0;
    QPainterPath path;
    const QRectF shape = box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    path.addRoundedRect(shape, r, r);
    if (bg.alpha() > 0)
        painter.fillPath(path, bg);
    if (bw > 0) {
        painter.setPen(QPen(tokens.ink(20), bw));
        painter.drawPath(path);
    }
    (void)state;
    const QColor fg = foreground();
    double x = box.left() + horizontalPadding();
    const double cy = box.center().y();
    if (hasLeading()) {
        const QRectF lead(x, cy - kSmallButtonLead / 2, kSmallButtonLead, kSmallButtonLead);
        if (_loading)
            paintAppGlyph(painter, lead, glyphs::kLoader, kSmallButtonLead, fg, _spinner.degrees());
        else if (!_avatar)
            paintAppGlyph(painter, lead, _icon, kSmallButtonLead, fg);
        x += kSmallButtonLead + kSmallButtonGap;
    }
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(fg);
    const double avail = box.right() - horizontalPadding() - x;
    const QString text = QFontMetricsF(font).elidedText(_label, Qt::ElideRight, avail + 0.5);
    painter.drawText(QRectF(x, box.top(), avail + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
    smallButtonPaintFocus(painter, box, r, focusProgress());
}

GhostIconButton::GhostIconButton(char32_t icon, const QString& semanticLabel, QWidget* parent)
    : Pressable(parent), _icon(icon), _spinner(this)
{
    setObjectName(QStringLiteral("ghost-icon-button"));
    setAccessibleName(semanticLabel);
}

void GhostIconButton::setIcon(char32_t icon)
{
    _icon = icon;
    update();
}

void GhostIconButton::setLoading(bool loading)
{
    _loading = loading;
    if (loading)
        _spinner.start();
    else
        _spinner.stop();
    update();
}

QColor GhostIconButton::currentFill() const
{
    return mixColors(QColor(Qt::transparent), currentTokens().ink(8), hotProgress());
}

void GhostIconButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const double r = tokens.spacing.buttonBorderRadius;
    const QColor bg = currentFill();
    if (bg.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        painter.fillPath(path, bg);
    }
    const QColor fg = tokens.colors.secondaryLabel;
    if (_loading)
        paintAppGlyph(painter, box, glyphs::kLoader, 16, fg, _spinner.degrees());
    else
        paintAppGlyph(painter, box, _icon, 16, fg);
    smallButtonPaintFocus(painter, box, r, focusProgress());
}

} // namespace tolvik
