#include "core/theme/apple_theme.h"

#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

QString appleThemePx(double value)
{
    return QString::number(static_cast<int>(std::lround(value))) + QStringLiteral("px");
}

// Lines are at least one pixel wide, whatever the pack says.
QString appleThemeLine(double width)
{
    return QString::number(std::max(1, static_cast<int>(std::ceil(width)))) + QStringLiteral("px");
}

// A whole-string substitution of %name placeholders, so the rules below read as CSS.
class AppleThemeSheet
{
public:
    void set(const QString& name, const QString& value) { _values.append({QLatin1Char('%') + name, value}); }
    void set(const QString& name, const QColor& value) { set(name, cssColor(value)); }
    void add(const QString& rule)
    {
        QString line = rule;
        // Longest names first so "%labelX" is not cut by "%label".
        for (const auto& [key, value] : _sorted())
            line.replace(key, value);
        _css += line + QLatin1Char('\n');
    }
    const QString& css() const { return _css; }

private:
    QList<std::pair<QString, QString>> _sorted() const
    {
        QList<std::pair<QString, QString>> out = _values;
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return out;
    }
    QList<std::pair<QString, QString>> _values;
    QString _css;
};

} // namespace

QString cssColor(const QColor& color)
{
    const QColor c = color.toRgb();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

ToolkitTheme AppleTheme::createTheme(Brightness brightness, const QString& mode)
{
    return createTheme(ThemePackRegistry::instance().current(), brightness, mode);
}

ToolkitTheme AppleTheme::createTheme(const ThemePack& pack, Brightness brightness, const QString& mode)
{
    AppTokens tokens(pack, brightness);
    ColorScheme scheme = AppleColors::createColorScheme(tokens.colors, mode, brightness);
    TextTheme text = AppleTypography::createTextTheme(tokens.typography, brightness);
    QPalette palette = paletteFor(scheme, tokens);
    QString css = styleSheetFor(scheme, tokens);
    QFont font = text.bodyMedium.toFont();
    return ToolkitTheme{brightness, std::move(scheme), std::move(text), std::move(tokens), std::move(palette),
                        std::move(font), std::move(css)};
}

BoxShadow AppleTheme::focusRingFor(const AppTokens& tokens)
{
    // Opaque: the accent at half strength fell under 3:1 against the ground.
    return BoxShadow{tokens.focusRing(), QPointF(0, 0), 0, 3};
}

BoxShadow AppleTheme::focusRingFor(Brightness brightness)
{
    return focusRingFor(AppTokens::forCurrentPack(brightness));
}

SliderTheme AppleTheme::sliderThemeFor(const AppTokens& tokens)
{
    SliderTheme s;
    s.trackHeight = 6;
    s.activeTrack = tokens.colors.mePrimary;
    s.inactiveTrack = tokens.ink(12);
    s.thumbFill = tokens.colors.systemBackground;
    s.thumbRing = tokens.colors.mePrimary;
    s.thumbRadius = 8;
    s.thumbRingWidth = tokens.spacing.borderWidthThin;
    s.thumbShadows = {BoxShadow{AppTokens::blackAlpha(0.1), QPointF(0, 1), 3, 0},
                      BoxShadow{AppTokens::blackAlpha(0.1), QPointF(0, 1), 2, -1}};
    s.valueIndicator = tokens.colors.mePrimary;
    s.valueIndicatorText = AppleColors::onAccent(tokens.colors.mePrimary);
    s.valueIndicatorTextSize = 12;
    s.focusOverlay = withOpacity(tokens.colors.mePrimary, 0.5); // a halo around the thumb, not a ring
    s.overlayRadius = 11;
    return s;
}

SliderTheme AppleTheme::sliderThemeFor(Brightness brightness)
{
    return sliderThemeFor(AppTokens::forCurrentPack(brightness));
}

QPalette AppleTheme::paletteFor(const ColorScheme& scheme, const AppTokens& tokens)
{
    const ThemePackColors& c = tokens.colors;
    QPalette p;
    p.setColor(QPalette::Window, c.systemBackground);
    p.setColor(QPalette::WindowText, c.label);
    p.setColor(QPalette::Base, c.systemBackground);
    p.setColor(QPalette::AlternateBase, c.surfaceHighest);
    p.setColor(QPalette::Text, c.label);
    p.setColor(QPalette::PlaceholderText, c.secondaryLabel);
    p.setColor(QPalette::Button, c.surfaceHighest);
    p.setColor(QPalette::ButtonText, c.label);
    p.setColor(QPalette::BrightText, scheme.onError);
    p.setColor(QPalette::Highlight, scheme.primary);
    p.setColor(QPalette::HighlightedText, scheme.onPrimary);
    p.setColor(QPalette::Link, scheme.primary);
    p.setColor(QPalette::LinkVisited, scheme.primary);
    p.setColor(QPalette::ToolTipBase, scheme.inverseSurface);
    p.setColor(QPalette::ToolTipText, scheme.onInverseSurface);
    p.setColor(QPalette::Light, c.popover);
    p.setColor(QPalette::Midlight, c.surfaceRaised);
    p.setColor(QPalette::Mid, c.separator);
    p.setColor(QPalette::Dark, AppTokens::compositeOver(c.systemBackground, c.label, 0.35));
    p.setColor(QPalette::Shadow, scheme.shadow);
    // Disabled controls are drawn at half opacity.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText,
                                     QPalette::PlaceholderText, QPalette::Highlight}) {
        const QColor active = p.color(QPalette::Active, role);
        p.setColor(QPalette::Disabled, role, withOpacity(active, active.alphaF() * 0.5));
    }
    return p;
}

QString AppleTheme::styleSheetFor(const ColorScheme& scheme, const AppTokens& tokens)
{
    const ThemePackColors& c = tokens.colors;
    const ThemePackSpacing& sp = tokens.spacing;
    const bool dark = tokens.isDark();
    const QColor primary = scheme.primary;
    const QColor onPrimary = scheme.onPrimary;

    AppleThemeSheet s;
    s.set(QStringLiteral("primary"), primary);
    s.set(QStringLiteral("onPrimary"), onPrimary);
    s.set(QStringLiteral("primaryHover"), AppTokens::compositeOver(primary, onPrimary, 0.08));
    s.set(QStringLiteral("primaryPressed"), AppTokens::compositeOver(primary, onPrimary, 0.16));
    s.set(QStringLiteral("primaryHalf"), withOpacity(primary, 0.5));
    s.set(QStringLiteral("onPrimaryHalf"), withOpacity(onPrimary, 0.5));
    s.set(QStringLiteral("primaryTenth"), withOpacity(primary, 0.1));
    s.set(QStringLiteral("ground"), c.systemBackground);
    s.set(QStringLiteral("label"), c.label);
    s.set(QStringLiteral("labelHalf"), withOpacity(c.label, c.label.alphaF() * 0.5));
    s.set(QStringLiteral("secondaryLabel"), c.secondaryLabel);
    s.set(QStringLiteral("separator"), c.separator);
    s.set(QStringLiteral("destructive"), c.destructive);
    s.set(QStringLiteral("modal"), c.modalBackground);
    s.set(QStringLiteral("highest"), c.surfaceHighest);
    s.set(QStringLiteral("menuFill"), AppTokens::compositeOver(c.systemBackground, c.popover, 0.6));
    s.set(QStringLiteral("fieldFill"),
          dark ? AppTokens::compositeOver(c.systemBackground, c.systemFill, 0.3) : QColor(Qt::transparent));
    s.set(QStringLiteral("inkA"), tokens.ink(5));
    s.set(QStringLiteral("inkB"), tokens.ink(10));
    s.set(QStringLiteral("inkC"), tokens.ink(12));
    s.set(QStringLiteral("inkD"), tokens.ink(15));
    s.set(QStringLiteral("inkE"), tokens.ink(70));
    s.set(QStringLiteral("thumbIdle"), dark ? QColor::fromRgbF(1, 1, 1, 0.15f) : AppTokens::blackAlpha(0.15));
    s.set(QStringLiteral("thumbHover"), dark ? QColor::fromRgbF(1, 1, 1, 0.25f) : AppTokens::blackAlpha(0.25));
    // Fixed sizes here would outrank every field's own font: they follow the user's text size.
    s.set(QStringLiteral("fsSmall"), appleThemePx(12 * tokens.textScale));
    s.set(QStringLiteral("fsBody"), appleThemePx(14 * tokens.textScale));
    s.set(QStringLiteral("rComponent"), appleThemePx(sp.componentBorderRadius));
    s.set(QStringLiteral("rButton"), appleThemePx(sp.buttonBorderRadius));
    s.set(QStringLiteral("rInput"), appleThemePx(sp.inputBorderRadius));
    s.set(QStringLiteral("rMenu"), appleThemePx(sp.inputBorderRadius * 1.4));
    s.set(QStringLiteral("rDialog"), appleThemePx(sp.dialogBorderRadius));
    s.set(QStringLiteral("thin"), appleThemeLine(sp.borderWidthThin));
    s.set(QStringLiteral("hairline"), appleThemeLine(sp.borderWidthHairline));
    s.set(QStringLiteral("thumbSize"), appleThemePx(16 - 2 * std::ceil(sp.borderWidthThin)));
    s.set(QStringLiteral("medium"), QString::number(tokens.typography.medium));
    s.set(QStringLiteral("semibold"), QString::number(tokens.typography.semibold));

    // Tool tips: inverse surface, vanish as soon as the pointer leaves.
    s.add(QStringLiteral("QToolTip { background-color: %label; color: %ground; border: none; border-radius: %rComponent; "
                         "padding: 8px 12px; font-size: %fsSmall; }"));

    // Buttons: filled with the primary accent; flat ones are text buttons, variant="outlined" outlined ones.
    s.add(QStringLiteral("QPushButton { background-color: %primary; color: %onPrimary; border: none; border-radius: %rButton; "
                         "padding: 0px 16px; min-height: 36px; font-size: %fsBody; font-weight: %medium; }"));
    s.add(QStringLiteral("QPushButton:hover { background-color: %primaryHover; }"));
    s.add(QStringLiteral("QPushButton:pressed { background-color: %primaryPressed; }"));
    s.add(QStringLiteral("QPushButton:disabled { background-color: %primaryHalf; color: %onPrimaryHalf; }"));
    s.add(QStringLiteral("QPushButton[flat=\"true\"], QPushButton[variant=\"text\"] { background-color: transparent; color: %label; }"));
    s.add(QStringLiteral("QPushButton[variant=\"outlined\"] { background-color: transparent; color: %label; border: %thin solid %inkD; }"));
    s.add(QStringLiteral("QPushButton[flat=\"true\"]:hover, QPushButton[variant=\"text\"]:hover, "
                         "QPushButton[variant=\"outlined\"]:hover { background-color: %inkA; }"));
    s.add(QStringLiteral("QPushButton[flat=\"true\"]:disabled, QPushButton[variant=\"text\"]:disabled, "
                         "QPushButton[variant=\"outlined\"]:disabled { color: %labelHalf; }"));
    s.add(QStringLiteral("QToolButton { background-color: transparent; color: %label; border: none; border-radius: %rButton; padding: 4px; }"));
    s.add(QStringLiteral("QToolButton:hover { background-color: %inkA; }"));
    s.add(QStringLiteral("QToolButton:pressed, QToolButton:checked { background-color: %inkD; }"));

    // Text fields: outlined; filled only in dark mode.
    s.add(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox { background-color: %fieldFill; color: %label; "
                         "border: %thin solid %separator; border-radius: %rInput; padding: 4px 12px; font-size: %fsBody; "
                         "selection-background-color: %primary; selection-color: %onPrimary; }"));
    s.add(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus { border-color: %primary; }"));
    s.add(QStringLiteral("QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QTextEdit[error=\"true\"] { border-color: %destructive; }"));
    s.add(QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled { color: %labelHalf; }"));

    // Menus.
    s.add(QStringLiteral("QMenu { background-color: %menuFill; color: %inkE; border: %thin solid %inkB; border-radius: %rMenu; "
                         "padding: 4px; font-size: %fsBody; }"));
    s.add(QStringLiteral("QMenu::item { background-color: transparent; padding: 6px 12px; border-radius: %rComponent; }"));
    s.add(QStringLiteral("QMenu::item:selected { background-color: %inkA; color: %label; }"));
    s.add(QStringLiteral("QMenu::item:disabled { color: %labelHalf; }"));
    s.add(QStringLiteral("QMenu::separator { height: 1px; background-color: %separator; margin: 4px 8px; }"));

    // Scroll bars: 6 thick, round, no track.
    s.add(QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0px; }"));
    s.add(QStringLiteral("QScrollBar:horizontal { background: transparent; height: 6px; margin: 0px; }"));
    s.add(QStringLiteral("QScrollBar::handle { background-color: %thumbIdle; border-radius: 3px; min-height: 24px; min-width: 24px; }"));
    s.add(QStringLiteral("QScrollBar::handle:hover { background-color: %thumbHover; }"));
    s.add(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }"));
    s.add(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));

    // Tabs: an underline in the primary accent, no divider.
    s.add(QStringLiteral("QTabWidget::pane { border: none; }"));
    s.add(QStringLiteral("QTabBar::tab { background: transparent; color: %secondaryLabel; border: none; "
                         "border-bottom: 2px solid transparent; padding: 8px 16px; font-size: %fsBody; font-weight: %medium; }"));
    s.add(QStringLiteral("QTabBar::tab:selected { color: %label; border-bottom-color: %primary; }"));

    // Progress: the accent on a separator track.
    s.add(QStringLiteral("QProgressBar { background-color: %separator; border: none; border-radius: 3px; color: transparent; max-height: 6px; }"));
    s.add(QStringLiteral("QProgressBar::chunk { background-color: %primary; border-radius: 3px; }"));

    // Sliders: a 6 px track, the ring thumb of 16 px.
    s.add(QStringLiteral("QSlider::groove:horizontal { height: 6px; background: %inkC; border-radius: 3px; }"));
    s.add(QStringLiteral("QSlider::groove:vertical { width: 6px; background: %inkC; border-radius: 3px; }"));
    s.add(QStringLiteral("QSlider::sub-page:horizontal, QSlider::add-page:vertical { background: %primary; border-radius: 3px; }"));
    s.add(QStringLiteral("QSlider::add-page:horizontal, QSlider::sub-page:vertical { background: %inkC; border-radius: 3px; }"));
    s.add(QStringLiteral("QSlider::handle:horizontal { background: %ground; border: %thin solid %primary; width: %thumbSize; "
                         "height: %thumbSize; margin: -5px 0px; border-radius: 8px; }"));
    s.add(QStringLiteral("QSlider::handle:vertical { background: %ground; border: %thin solid %primary; width: %thumbSize; "
                         "height: %thumbSize; margin: 0px -5px; border-radius: 8px; }"));

    // Lists and tables: a faint accent for selection; table headings on the highest surface.
    s.add(QStringLiteral("QAbstractItemView { selection-background-color: %primaryTenth; selection-color: %label; "
                         "gridline-color: %separator; }"));
    s.add(QStringLiteral("QListView::item { padding: 8px 16px; border-radius: %rComponent; }"));
    s.add(QStringLiteral("QListView::item:selected, QTableView::item:selected, QTreeView::item:selected { "
                         "background-color: %primaryTenth; color: %label; }"));
    s.add(QStringLiteral("QHeaderView::section { background-color: %highest; color: %secondaryLabel; border: none; "
                         "border-bottom: %hairline solid %separator; padding: 4px 16px; font-size: %fsBody; font-weight: %semibold; }"));

    // Dialogs.
    s.add(QStringLiteral("QDialog, QMessageBox { background-color: %modal; }"));
    return s.css();
}

ToolkitTheme FocusModeTheme::getThemeData(FocusMode mode, Brightness brightness)
{
    return AppleTheme::createTheme(brightness, focusModeKey(mode));
}

QColor FocusModeTheme::getPrimaryColor(FocusMode mode)
{
    return AppleColors::getPrimaryColor(focusModeKey(mode), Brightness::Light);
}

QColor FocusModeTheme::getAccentColor(FocusMode mode)
{
    return AppleColors::getSecondaryColor(focusModeKey(mode), Brightness::Light);
}

SystemBarStyle CustomTheme::getSystemOverlayStyle(Brightness brightness)
{
    const ThemePackColors& c = ThemePackRegistry::instance().current().colors(brightness);
    return SystemBarStyle{c.systemBackground, c.separator, brightness,
                          brightness == Brightness::Dark ? Brightness::Light : Brightness::Dark};
}

} // namespace tolvik
