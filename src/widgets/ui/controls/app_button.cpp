#include "widgets/ui/controls/app_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_shape_fill.h"
#include "widgets/ui/controls/one_line_layout.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace tolvik {
namespace {

QColor appButtonComposited(const AppTokens& tokens, const QColor& color, double weight)
{
    return AppTokens::compositeOver(tokens.colors.systemBackground, color, weight);
}

// The kinds of filled shape the buttons keep drawn.

} // namespace

QPainterPath appRoundedPath(const QRectF& r, double tl, double tr, double br, double bl)
{
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// --- AppButton ---

AppButton::AppButton(const QString& label, QWidget* parent)
    : AppInteraction(parent), _label(label), _spinner(this)
{
    setObjectName(QStringLiteral("app-button"));
    setTouchTarget(true);
    apply();
}

namespace {

// Owners set a button's parameters again on every drawing of theirs, mostly to what they were:
// an equal value changes nothing, so it neither repaints nor lays out the button.
template <typename T, typename U>
bool appButtonTake(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace

void AppButton::setLabel(const QString& label) { if (appButtonTake(_label, label)) apply(); }
void AppButton::setIcon(char32_t glyph) { if (appButtonTake(_icon, glyph)) apply(); }
void AppButton::setTrailingIcon(char32_t glyph) { if (appButtonTake(_trailingIcon, glyph)) apply(); }
void AppButton::setVariant(AppButtonVariant variant) { if (appButtonTake(_variant, variant)) apply(); }
void AppButton::setSize(AppButtonSize size) { if (appButtonTake(_size, size)) apply(); }
void AppButton::setLoading(bool loading) { if (appButtonTake(_loading, loading)) apply(); }
void AppButton::setFullWidth(bool fullWidth) { if (appButtonTake(_fullWidth, fullWidth)) apply(); }
void AppButton::setTooltip(const QString& tooltip) { if (appButtonTake(_tooltip, tooltip)) apply(); }
void AppButton::setJoin(AppButtonJoin join) { if (appButtonTake(_join, join)) apply(); }
void AppButton::setForegroundColor(std::optional<QColor> color) { if (appButtonTake(_foreground, color)) apply(); }

void AppButton::apply()
{
    // No tap while loading.
    setTapAvailable(!_loading);
    setFillWidth(_fullWidth);
    setAccessibleName(_tooltip.isEmpty() ? _label : _tooltip);
    setToolTip(_label.isEmpty() ? _tooltip : QString());
    if (_loading)
        _spinner.start();
    else
        _spinner.stop();
    refreshInteraction();
}

int AppButton::height(AppButtonSize size)
{
    switch (size) {
    case AppButtonSize::xs: case AppButtonSize::iconXs: return 24;
    case AppButtonSize::sm: case AppButtonSize::iconSm: return 32;
    case AppButtonSize::md: case AppButtonSize::icon: return 36;
    case AppButtonSize::lg: case AppButtonSize::iconLg: return 40;
    }
    return 36;
}

bool AppButton::isIconOnly(AppButtonSize size)
{
    return size == AppButtonSize::iconXs || size == AppButtonSize::iconSm || size == AppButtonSize::icon
        || size == AppButtonSize::iconLg;
}

double AppButton::fontSize(AppButtonSize size)
{
    return (size == AppButtonSize::xs || size == AppButtonSize::iconXs) ? 12 : 14;
}

double AppButton::iconSize(AppButtonSize size)
{
    return (size == AppButtonSize::xs || size == AppButtonSize::iconXs) ? 12 : 16;
}

double AppButton::gap(AppButtonSize size)
{
    switch (size) {
    case AppButtonSize::xs: case AppButtonSize::iconXs: return 4;
    case AppButtonSize::sm: case AppButtonSize::iconSm: return 6;
    default: return 8;
    }
}

double AppButton::horizontalPadding(AppButtonSize size, bool withIcon)
{
    switch (size) {
    case AppButtonSize::xs: return withIcon ? 6 : 8;
    case AppButtonSize::sm: return withIcon ? 10 : 12;
    case AppButtonSize::md: return withIcon ? 12 : 16;
    case AppButtonSize::lg: return withIcon ? 16 : 24;
    default: return 0;
    }
}

AppButtonLook AppButton::lookFor(AppButtonVariant variant, const AppTokens& tokens, bool hot, bool focused)
{
    const ThemePackColors& c = tokens.colors;
    const QColor none = Qt::transparent;
    AppButtonLook look;
    look.ring = withOpacity(c.mePrimary, 0.5);
    switch (variant) {
    case AppButtonVariant::primary: {
        // The accent darkened where its text would not read on it (the dark packs' blue).
        const QColor fill = tokens.accentFill();
        // Hovered, it darkens in both brightnesses: lightened on a light ground, white on it
        // fell under 4.5:1.
        look.background = hot ? AppTokens::compositeOver(tokens.isDark() ? c.systemBackground : QColor(Qt::black), fill, 0.9)
                              : fill;
        look.foreground = AppleColors::onAccent(fill);
        look.border = none;
        break;
    }
    case AppButtonVariant::secondary:
        look.background = hot ? appButtonComposited(tokens, c.surfaceHighest, 0.8) : c.surfaceHighest;
        look.foreground = c.label;
        look.border = none;
        break;
    case AppButtonVariant::outline:
        look.background = hot ? tokens.ink(8) : none;
        look.foreground = c.label;
        look.border = focused ? c.mePrimary : tokens.ink(15);
        look.borderWidth = tokens.spacing.borderWidthThin;
        break;
    case AppButtonVariant::ghost:
        look.background = hot ? tokens.ink(8) : none;
        look.foreground = c.label;
        look.border = none;
        break;
    case AppButtonVariant::destructive:
        if (tokens.isDark())
            look.background = appButtonComposited(tokens, c.destructive, 0.6);
        else
            look.background = hot ? appButtonComposited(tokens, c.destructive, 0.9) : c.destructive;
        look.foreground = AppleColors::onAccent(c.destructive);
        look.border = none;
        look.ring = withOpacity(c.destructive, tokens.isDark() ? 0.4 : 0.2);
        break;
    case AppButtonVariant::link:
        look.background = none;
        look.foreground = c.mePrimary;
        look.border = none;
        break;
    }
    return look;
}

AppButtonLook AppButton::currentLook() const
{
    const AppTokens& tokens = currentTokens();
    const AppInteractionState s = state();
    const AppButtonLook rest = lookFor(_variant, tokens, false, s.focused);
    const AppButtonLook hot = lookFor(_variant, tokens, true, s.focused);
    AppButtonLook look = rest;
    look.background = mixColors(rest.background, hot.background, hotProgress());
    look.ring = withOpacity(rest.ring, rest.ring.alphaF() * focusProgress());
    if (_foreground)
        look.foreground = *_foreground;
    return look;
}

double AppButton::spinnerGlyphSize() const
{
    return AppSpinner::glyphSize(iconSize(_size) > 12 ? AppSpinnerSize::md : AppSpinnerSize::xs);
}

QFont AppButton::labelFont(AppButtonSize size)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = fontSize(size);
    style.weight = 500;
    style.lineHeight = 1.0;
    return style.toFont();
}

double AppButton::labelAdvance(const QFont& font) const
{
    if (!_labelAdvance || _labelAdvance->text != _label || _labelAdvance->font != font)
        _labelAdvance = LabelAdvance{_label, font, QFontMetricsF(font).horizontalAdvance(_label)};
    return _labelAdvance->width;
}

QSize AppButton::contentSize() const
{
    const int h = height(_size);
    if (isIconOnly(_size))
        return {h, h};
    const bool leading = _loading || _icon != 0;
    const bool withIcon = leading || _trailingIcon != 0;
    double w = 2 * horizontalPadding(_size, withIcon);
    int parts = 0;
    if (leading) {
        w += _loading ? spinnerGlyphSize() : iconSize(_size);
        ++parts;
    }
    if (!_label.isEmpty()) {
        w += labelAdvance(labelFont(_size));
        ++parts;
    }
    if (_trailingIcon != 0) {
        w += iconSize(_size);
        ++parts;
    }
    if (parts > 1)
        w += gap(_size) * (parts - 1);
    return {int(std::ceil(w)), h};
}

void AppButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppButtonLook look = currentLook();
    const double r = currentTokens().spacing.buttonBorderRadius;
    const double left = _join == AppButtonJoin::start ? 0 : r;
    const double right = _join == AppButtonJoin::end ? 0 : r;
    const double bw = look.border.alpha() > 0 ? look.borderWidth : 0;
    const QRectF shape = box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    if (look.background.alpha() > 0)
        fillShapeCached(painter, shape, look.background, {kAppButtonShape, {left, right}},
                        [left, right](const QRectF& at) { return appRoundedPath(at, left, right, right, left); });
    if (bw > 0) {
        painter.setPen(QPen(look.border, bw));
        painter.drawPath(appRoundedPath(shape, left, right, right, left));
    }

    // The parts as one centred row.
    const double icon = iconSize(_size);
    const double g = gap(_size);
    const QFont font = labelFont(_size);
    const double labelWidth = _label.isEmpty() ? 0 : labelAdvance(font);
    const bool leading = _loading || _icon != 0;
    const double leadWidth = _loading ? spinnerGlyphSize() : icon;
    double rowWidth = 0;
    int parts = 0;
    if (leading) { rowWidth += leadWidth; ++parts; }
    if (!_label.isEmpty()) { rowWidth += labelWidth; ++parts; }
    if (_trailingIcon) { rowWidth += icon; ++parts; }
    if (parts > 1)
        rowWidth += g * (parts - 1);
    double x = box.center().x() - rowWidth / 2.0;
    const double cy = box.center().y();
    if (leading) {
        const QRectF at(x, cy - leadWidth / 2, leadWidth, leadWidth);
        if (_loading)
            paintAppGlyph(painter, at, glyphs::kLoader, leadWidth, look.foreground, _spinner.degrees());
        else
            paintAppGlyph(painter, at, _icon, icon, look.foreground);
        x += leadWidth + g;
    }
    if (!_label.isEmpty()) {
        QFont f = font;
        f.setUnderline(_variant == AppButtonVariant::link && state.hot());
        painter.setFont(f);
        painter.setPen(look.foreground);
        drawLabel(painter, QRectF(x, box.top(), labelWidth + 1, box.height()));
        x += labelWidth + g;
    }
    if (_trailingIcon)
        paintAppGlyph(painter, QRectF(x, cy - icon / 2, icon, icon), _trailingIcon, icon, look.foreground);
    // Over the fill, inside the box: a ring outside it was clipped to the corners.
    paintFocusRing(painter, box, r, currentTokens(), focusProgress());
}

struct AppButton::LabelLine
{
    QString text;
    QFont font;
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::unique_ptr<QTextLayout> layout;
    double naturalWidth = 0;
    double height = 0;
};

namespace {

// What drawText(rect, AlignLeft | AlignVCenter | TextSingleLine, text) lays out as one plain
// line from the left; anything else (breaks, tabs, decorations, right to left painters) it is left to.
bool appButtonLineFits(const QPainter& painter, const QString& text)
{
    const QFont& font = painter.font();
    if (painter.layoutDirection() == Qt::RightToLeft || !painter.device() || font.underline() || font.overline()
        || font.strikeOut())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

bool appButtonStartsLeftToRight(const QString& text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL: return true;
        case QChar::DirR:
        case QChar::DirAL: return false;
        default: break;
        }
    }
    return false;
}

} // namespace

void AppButton::drawLabel(QPainter& painter, const QRectF& rect)
{
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (!appButtonLineFits(painter, _label)) {
        painter.drawText(rect, flags, _label);
        return;
    }
    const QFont& font = painter.font();
    const int dpi = painter.device()->logicalDpiY();
    // A label whose first strong letter reads left to right lays out the same in the painter's
    // automatic direction as left to right: one kept line serves both.
    const Qt::LayoutDirection direction = painter.layoutDirection() == Qt::LayoutDirectionAuto
            && appButtonStartsLeftToRight(_label)
        ? Qt::LeftToRight
        : painter.layoutDirection();
    if (!_labelLine || _labelLine->text != _label || _labelLine->dpi != dpi || _labelLine->direction != direction
        || _labelLine->font != font) {
        auto line = std::make_shared<LabelLine>();
        line->text = _label;
        line->font = font;
        line->dpi = dpi;
        line->direction = direction;
        line->layout = shapeOneLine(_label, font, direction);
        if (line->layout) {
            const QTextLine first = line->layout->lineAt(0);
            line->naturalWidth = first.naturalTextWidth();
            line->height = first.ascent() + first.descent();
        }
        _labelLine = std::move(line);
    }
    if (!_labelLine->layout || _label.isRightToLeft()) {
        painter.drawText(rect, flags, _label);
        return;
    }
    // Where the plain call puts a centred line, clipped as it clips one that overflows.
    const double yoff = (rect.height() - _labelLine->height) / 2;
    const QRectF bounds(rect.x(), rect.y() + yoff, _labelLine->naturalWidth, _labelLine->height);
    const bool clip = !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    _labelLine->layout->lineAt(0).draw(&painter, QPointF(rect.x(), rect.y() + yoff));
    if (clip)
        painter.restore();
}

// --- AppIconButton ---

AppIconButton::AppIconButton(char32_t icon, const QString& tooltip, QWidget* parent)
    : AppInteraction(parent), _icon(icon), _tooltip(tooltip), _spinner(this)
{
    setObjectName(QStringLiteral("app-icon-button"));
    setTouchTarget(true);
    apply();
}

void AppIconButton::setIcon(char32_t icon) { if (appButtonTake(_icon, icon)) apply(); }
void AppIconButton::setTooltip(const QString& tooltip) { if (appButtonTake(_tooltip, tooltip)) apply(); }
void AppIconButton::setBoxSize(int size) { if (appButtonTake(_boxSize, size)) apply(); }
void AppIconButton::setIconSize(double size) { if (appButtonTake(_iconSize, size)) apply(); }
void AppIconButton::setIdleInk(int step) { if (appButtonTake(_idleInk, step)) apply(); }
void AppIconButton::setHoverInk(int step) { if (appButtonTake(_hoverInk, step)) apply(); }
void AppIconButton::setIdleColor(std::optional<QColor> color) { if (appButtonTake(_idleColor, color)) apply(); }
void AppIconButton::setHoverColor(std::optional<QColor> color) { if (appButtonTake(_hoverColor, color)) apply(); }
void AppIconButton::setTinted(bool tinted) { if (appButtonTake(_tinted, tinted)) apply(); }
void AppIconButton::setTintedInk(int step) { if (appButtonTake(_tintedInk, step)) apply(); }
void AppIconButton::setTintedHoverInk(int step) { if (appButtonTake(_tintedHoverInk, step)) apply(); }
void AppIconButton::setShowTooltip(bool show) { if (appButtonTake(_showTooltip, show)) apply(); }
void AppIconButton::setAdaptive(bool adaptive) { if (appButtonTake(_adaptive, adaptive)) apply(); }
void AppIconButton::setLoading(bool loading) { if (appButtonTake(_loading, loading)) apply(); }

void AppIconButton::apply()
{
    setTapAvailable(!_loading);
    setAccessibleName(_tooltip);
    setToolTip(_showTooltip ? _tooltip : QString());
    if (_loading)
        _spinner.start();
    else
        _spinner.stop();
    refreshInteraction();
}

bool AppIconButton::adaptiveApplies() const
{
    return _adaptive && !isDesktopWidth(this);
}

int AppIconButton::effectiveBoxSize() const
{
    return adaptiveApplies() ? kTouchTargetSize : _boxSize;
}

double AppIconButton::effectiveIconSize() const
{
    return adaptiveApplies() ? 20 : _iconSize;
}

double AppIconButton::spinnerGlyphSize() const
{
    return AppSpinner::glyphSize(effectiveIconSize() > 16 ? AppSpinnerSize::lg : AppSpinnerSize::md);
}

QColor AppIconButton::currentIconColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_tinted)
        return tokens.ink(_tintedInk);
    const QColor idle = _idleColor.value_or(tokens.ink(_idleInk));
    const QColor hot = _hoverColor.value_or(tokens.ink(_hoverInk));
    return mixColors(idle, hot, hotProgress());
}

QColor AppIconButton::currentBackground() const
{
    const AppTokens& tokens = currentTokens();
    if (_tinted)
        return mixColors(tokens.ink(10), tokens.ink(_tintedHoverInk), hotProgress());
    return mixColors(QColor(Qt::transparent), tokens.ink(8), hotProgress());
}

QSize AppIconButton::contentSize() const
{
    const int s = effectiveBoxSize();
    return {s, s};
}

void AppIconButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const double r = AppRadii(tokens).radiusMd();
    const QColor bg = currentBackground();
    if (bg.alpha() > 0)
        fillShapeCached(painter, box, bg, {kAppIconButtonShape, {r}}, [r](const QRectF& at) {
            QPainterPath path;
            path.addRoundedRect(at, r, r);
            return path;
        });
    const QColor fg = currentIconColor();
    if (_loading)
        paintAppGlyph(painter, box, glyphs::kLoader, spinnerGlyphSize(), fg, _spinner.degrees());
    else
        paintAppGlyph(painter, box, _icon, effectiveIconSize(), fg);
    paintFocusRing(painter, box, r, tokens, focusProgress());
}

// --- DashedOutlinePainter ---

QList<QPair<double, double>> DashedOutlinePainter::dashSegments(double length)
{
    constexpr double kDash = 4;
    constexpr double kGap = 3;
    QList<QPair<double, double>> out;
    for (double at = 0; at < length; at += kDash + kGap)
        out.append({at, std::min(at + kDash, length)});
    return out;
}

void DashedOutlinePainter::paint(QPainter& painter, const QRectF& area) const
{
    const QRectF r = area.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    const double rad = radius.value_or(area.height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(r, rad, rad);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fillColor.alpha() > 0)
        painter.fillPath(path, fillColor);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Walk the outline and stroke each dash as its own polyline.
    const double length = path.length();
    for (const auto& [from, to] : dashSegments(length)) {
        QPolygonF dash;
        const int steps = std::max(2, int(std::ceil((to - from) / 0.5)) + 1);
        for (int i = 0; i < steps; ++i) {
            const double at = from + (to - from) * i / (steps - 1);
            dash.append(path.pointAtPercent(length > 0 ? path.percentAtLength(at) : 0));
        }
        painter.drawPolyline(dash);
    }
    painter.restore();
}

// --- AppDashedAddButton ---

AppDashedAddButton::AppDashedAddButton(const QString& label, char32_t icon, QWidget* parent)
    : AppInteraction(parent), _label(label), _icon(icon)
{
    setObjectName(QStringLiteral("app-dashed-add-button"));
    setAccessibleName(label);
}

void AppDashedAddButton::setDimmed(bool dimmed)
{
    _dimmed = dimmed;
    update();
}

QFont AppDashedAddButton::labelFont() const
{
    TextStyle style = AppleTypography::role(AppleTypography::regular(), 12);
    style.lineHeight = 1.0;
    return style.toFont();
}

DashedOutlinePainter AppDashedAddButton::currentOutline() const
{
    const AppTokens& tokens = currentTokens();
    const double t = hotProgress();
    return DashedOutlinePainter{mixColors(tokens.ink(15), tokens.ink(25), t),
                                mixColors(QColor(Qt::transparent), tokens.ink(5), t),
                                tokens.spacing.borderWidthThin, std::nullopt};
}

QSize AppDashedAddButton::contentSize() const
{
    const double w = 10 + 12 + 4 + QFontMetricsF(labelFont()).horizontalAdvance(_label) + 10;
    return {int(std::ceil(w)), 32};
}

void AppDashedAddButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    currentOutline().paint(painter, box);
    const AppTokens& tokens = currentTokens();
    const QColor fg = mixColors(tokens.ink(40), tokens.ink(70), hotProgress());
    const double x = box.left() + 10;
    paintAppGlyph(painter, QRectF(x, box.center().y() - 6, 12, 12), _icon, 12, fg);
    painter.setFont(labelFont());
    painter.setPen(fg);
    painter.drawText(QRectF(x + 16, box.top(), box.width() - 26, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _label);
}

} // namespace tolvik
