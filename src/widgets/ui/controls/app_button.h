#pragma once

#include "core/theme/theme_pack_records.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

class QPainterPath;

namespace tolvik {

struct AppTokens;

enum class AppButtonVariant { primary, secondary, outline, ghost, destructive, link };
enum class AppButtonSize { xs, sm, md, lg, iconXs, iconSm, icon, iconLg };
// Which edge meets a neighbour in a button group.
enum class AppButtonJoin { none, start, end };

// The colours of one look in one state.
struct AppButtonLook
{
    QColor background; // transparent for none
    QColor foreground;
    QColor border;     // transparent for none
    double borderWidth = 0;
    QColor ring;       // the focus ring's colour
};

// The kit's text, icon and icon-only button; tapped() tells a press. Pressable
// unless disabled (setInteractionEnabled) or loading.
class AppButton : public AppInteraction
{
    Q_OBJECT

public:
    explicit AppButton(const QString& label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setIcon(char32_t glyph);
    void setTrailingIcon(char32_t glyph);
    void setVariant(AppButtonVariant variant);
    AppButtonVariant variant() const { return _variant; }
    void setSize(AppButtonSize size);
    AppButtonSize size() const { return _size; }
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }
    void setFullWidth(bool fullWidth);
    // The accessibility label, and the hover tooltip when there is no label.
    void setTooltip(const QString& tooltip);
    void setJoin(AppButtonJoin join);
    void setForegroundColor(std::optional<QColor> color);

    static int height(AppButtonSize size);
    static bool isIconOnly(AppButtonSize size);
    static double fontSize(AppButtonSize size);
    static double iconSize(AppButtonSize size);
    static double gap(AppButtonSize size);
    static double horizontalPadding(AppButtonSize size, bool withIcon);
    static QFont labelFont(AppButtonSize size);
    // The look of a variant at rest or hot, focused or not.
    static AppButtonLook lookFor(AppButtonVariant variant, const AppTokens& tokens, bool hot, bool focused);

    // The look painted now (hot and focus eased).
    AppButtonLook currentLook() const;
    bool spinnerShown() const { return _loading; }
    double spinnerGlyphSize() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    void apply();
    // The label's advance in `font`: measuring shapes the text, and sizing and every paint ask.
    double labelAdvance(const QFont& font) const;

    QString _label;
    char32_t _icon = 0;
    char32_t _trailingIcon = 0;
    AppButtonVariant _variant = AppButtonVariant::primary;
    AppButtonSize _size = AppButtonSize::md;
    bool _loading = false;
    bool _fullWidth = false;
    QString _tooltip;
    AppButtonJoin _join = AppButtonJoin::none;
    std::optional<QColor> _foreground;
    SpinnerRotation _spinner;
    struct LabelAdvance
    {
        QString text;
        QFont font;
        double width = 0;
    };
    mutable std::optional<LabelAdvance> _labelAdvance;
    // The label laid out once for the painter's font and device: painting it again draws
    // the same glyphs without shaping the text anew.
    struct LabelLine;
    std::shared_ptr<LabelLine> _labelLine;
    void drawLabel(QPainter& painter, const QRectF& box);
};

// The compact icon button of toolbars, headers and rows.
class AppIconButton : public AppInteraction
{
    Q_OBJECT

public:
    AppIconButton(char32_t icon, const QString& tooltip, QWidget* parent = nullptr);

    void setIcon(char32_t icon);
    void setTooltip(const QString& tooltip);
    void setBoxSize(int size);
    void setIconSize(double size);
    void setIdleInk(int step);
    void setHoverInk(int step);
    void setIdleColor(std::optional<QColor> color);
    void setHoverColor(std::optional<QColor> color);
    void setTinted(bool tinted);
    void setTintedInk(int step);
    void setTintedHoverInk(int step);
    void setShowTooltip(bool show);
    // On narrow windows: a 44 box with a 20-point icon.
    void setAdaptive(bool adaptive);
    void setLoading(bool loading);

    int effectiveBoxSize() const;
    double effectiveIconSize() const;
    QColor currentIconColor() const;
    QColor currentBackground() const;
    bool spinnerShown() const { return _loading; }
    double spinnerGlyphSize() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    // A disabled icon button keeps its idle look.
    double paintOpacity() const override { return 1.0; }

private:
    void apply();
    bool adaptiveApplies() const;

    char32_t _icon;
    QString _tooltip;
    int _boxSize = 32;
    double _iconSize = 16;
    int _idleInk = 30;
    int _hoverInk = 60;
    std::optional<QColor> _idleColor;
    std::optional<QColor> _hoverColor;
    bool _tinted = false;
    int _tintedInk = 70;
    int _tintedHoverInk = 10;
    bool _showTooltip = true;
    bool _adaptive = false;
    bool _loading = false;
    SpinnerRotation _spinner;
};

// Paints a rounded rectangle's dashed outline: dashes of 4, gaps of 3.
struct DashedOutlinePainter
{
    QColor color;
    QColor fillColor;
    double strokeWidth = 1;
    std::optional<double> radius; // absent: a pill

    void paint(QPainter& painter, const QRectF& area) const;
    // Where the dashes lie along an outline of that length.
    static QList<QPair<double, double>> dashSegments(double length);
    bool operator==(const DashedOutlinePainter&) const = default;
};

// The dashed "Add" pill.
class AppDashedAddButton : public AppInteraction
{
public:
    AppDashedAddButton(const QString& label, char32_t icon = glyphs::kPlus, QWidget* parent = nullptr);
    // The quieter look at 60 % opacity.
    void setDimmed(bool dimmed);
    DashedOutlinePainter currentOutline() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _dimmed ? 0.6 : 1.0; }

private:
    QFont labelFont() const;

    QString _label;
    char32_t _icon;
    bool _dimmed = false;
};

// A path of a rectangle with its own radius per corner.
QPainterPath appRoundedPath(const QRectF& rect, double topLeft, double topRight, double bottomRight, double bottomLeft);

} // namespace tolvik
