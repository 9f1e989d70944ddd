#include "core/theme/theme_controller.h"

namespace tolvik {
namespace {

// Style sheets take rgba(); QColor::name() would drop the alpha.
QString themeCss(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString themePx(int value)
{
    return QString::number(value) + QStringLiteral("px");
}

} // namespace

ThemeController::ThemeController(QObject* parent)
    : QObject(parent), _pack(ThemePack::placeholder()), _tokens(_pack.tokens(_brightness))
{
}

ThemeController::~ThemeController() = default;

ThemeController& ThemeController::instance()
{
    static ThemeController controller;
    return controller;
}

void ThemeController::setBrightness(Brightness brightness)
{
    if (_brightness == brightness)
        return;
    _brightness = brightness;
    refresh();
}

void ThemeController::setPack(ThemePack pack)
{
    _pack = std::move(pack);
    refresh();
}

void ThemeController::refresh()
{
    const AppTokens& next = _pack.tokens(_brightness);
    if (next == _tokens)
        return;
    _tokens = next;
    Q_EMIT changed();
}

QPalette ThemeController::paletteFor(const AppTokens& tokens)
{
    const QColor background = tokens.color(ColorRole::Background);
    const QColor surface = tokens.color(ColorRole::Surface);
    const QColor raised = tokens.color(ColorRole::RaisedSurface);
    const QColor text = tokens.color(ColorRole::TextPrimary);
    const QColor secondary = tokens.color(ColorRole::TextSecondary);
    const QColor accent = tokens.color(ColorRole::Accent);
    const QColor onAccent = tokens.color(ColorRole::OnAccent);
    const QColor border = tokens.color(ColorRole::Border);

    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, raised);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::Button, raised);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, tokens.color(ColorRole::Error));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, onAccent);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::LinkVisited, accent);
    palette.setColor(QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Light, raised);
    palette.setColor(QPalette::Midlight, surface);
    palette.setColor(QPalette::Mid, border);
    palette.setColor(QPalette::Dark, border);
    palette.setColor(QPalette::Shadow, tokens.color(ColorRole::Scrim));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondary);
    return palette;
}

QString ThemeController::styleSheetFor(const AppTokens& tokens)
{
    const QString surface = themeCss(tokens.color(ColorRole::Surface));
    const QString raised = themeCss(tokens.color(ColorRole::RaisedSurface));
    const QString text = themeCss(tokens.color(ColorRole::TextPrimary));
    const QString secondary = themeCss(tokens.color(ColorRole::TextSecondary));
    const QString accent = themeCss(tokens.color(ColorRole::Accent));
    const QString onAccent = themeCss(tokens.color(ColorRole::OnAccent));
    const QString border = themeCss(tokens.color(ColorRole::Border));
    const QString radius = themePx(tokens.radii.medium);
    const QString smallRadius = themePx(tokens.radii.small);
    const QString padV = themePx(tokens.spacing.xs);
    const QString padH = themePx(tokens.spacing.s);

    QString css;
    css += QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: %5 %6; }\n")
               .arg(raised, text, border, smallRadius, padV, padH);
    css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { background-color: %1; color: %2; border: 1px solid %3; "
                          "border-radius: %4; padding: %5 %6; selection-background-color: %7; selection-color: %8; }\n")
               .arg(surface, text, border, radius, padV, padH, accent, onAccent);
    css += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: %1; }\n").arg(accent);
    css += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %1; }\n").arg(secondary);
    css += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: %5; }\n")
               .arg(raised, text, border, radius, padV);
    css += QStringLiteral("QMenu::item { padding: %1 %2; border-radius: %3; }\n").arg(padV, padH, smallRadius);
    css += QStringLiteral("QMenu::item:selected { background-color: %1; color: %2; }\n").arg(accent, onAccent);
    css += QStringLiteral("QScrollBar:vertical { background: transparent; width: %1; margin: 0; }\n").arg(themePx(tokens.spacing.m - 2));
    css += QStringLiteral("QScrollBar:horizontal { background: transparent; height: %1; margin: 0; }\n").arg(themePx(tokens.spacing.m - 2));
    css += QStringLiteral("QScrollBar::handle { background: %1; border-radius: %2; min-height: %3; min-width: %3; }\n")
               .arg(border, smallRadius, themePx(tokens.spacing.xl));
    css += QStringLiteral("QScrollBar::handle:hover { background: %1; }\n").arg(secondary);
    css += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n");
    css += QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n");
    return css;
}

const AppTokens& currentTokens()
{
    return ThemeController::instance().tokens();
}

} // namespace tolvik

#include "moc_theme_controller.cpp"
