#include "galleries/settings/token_sheet.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <optional>
#include <vector>

namespace tolvik {
namespace {

constexpr int kTokenSheetMargin = 24;
constexpr int kTokenSheetSwatchW = 128;
constexpr int kTokenSheetSwatchH = 44;
constexpr int kTokenSheetSwatchColumns = 8;

struct TokenSheetRole
{
    const char* name;
    QColor ThemePackColors::*member;
};

const std::vector<TokenSheetRole>& tokenSheetRoles()
{
    using C = ThemePackColors;
    static const std::vector<TokenSheetRole> roles{
        {"systemBackground", &C::systemBackground}, {"popover", &C::popover},
        {"surfaceHighest", &C::surfaceHighest}, {"primarySidebarBackground", &C::primarySidebarBackground},
        {"label", &C::label}, {"secondaryLabel", &C::secondaryLabel}, {"tertiaryLabel", &C::tertiaryLabel},
        {"systemFill", &C::systemFill}, {"placeholderText", &C::placeholderText}, {"separator", &C::separator},
        {"mePrimary", &C::mePrimary}, {"meSecondary", &C::meSecondary}, {"meTertiary", &C::meTertiary},
        {"workPrimary", &C::workPrimary}, {"workSecondary", &C::workSecondary}, {"workTertiary", &C::workTertiary},
        {"communityPrimary", &C::communityPrimary}, {"communitySecondary", &C::communitySecondary},
        {"communityTertiary", &C::communityTertiary}, {"destructive", &C::destructive}, {"warning", &C::warning},
        {"success", &C::success}, {"accentPurple", &C::accentPurple}, {"accentAmber", &C::accentAmber},
        {"accentGray", &C::accentGray}, {"accentPink", &C::accentPink}, {"accentCyan", &C::accentCyan},
        {"modalBackground", &C::modalBackground}, {"surfaceRaised", &C::surfaceRaised},
        {"surfaceDetail", &C::surfaceDetail}, {"surfacePanel", &C::surfacePanel}, {"selectedFill", &C::selectedFill},
    };
    return roles;
}

const ThemePack& tokenSheetPack(const QString& id)
{
    ThemePackRegistry& registry = ThemePackRegistry::instance();
    if (registry.count() < 2)
        registry.registerBuiltIns();
    const ThemePack* pack = registry.find(id);
    return pack ? *pack : registry.current();
}

} // namespace

struct TokenSheet::Private
{
    QString packId;
    std::optional<Brightness> brightness;
    QWidget* controls = nullptr;
    QHash<QString, QRect> swatches;

    const ThemePack& pack() const { return tokenSheetPack(packId); }
    Brightness shown() const { return brightness.value_or(ThemeController::instance().brightness()); }
};

TokenSheet::TokenSheet(const QString& packId, QWidget* parent) : QWidget(parent), _d(std::make_unique<Private>())
{
    _d->packId = packId;
    setObjectName(QStringLiteral("tokenSheet"));
    resize(1200, 940);

    // Stock controls, themed by this pack's assembled theme (not the app's).
    const ToolkitTheme theme = AppleTheme::createTheme(_d->pack(), _d->shown());
    _d->controls = new QWidget(this);
    _d->controls->setObjectName(QStringLiteral("tokenSheetControls"));
    _d->controls->setAutoFillBackground(false);
    _d->controls->setPalette(theme.palette);
    _d->controls->setFont(theme.font);
    _d->controls->setStyleSheet(theme.styleSheet);
    auto* grid = new QGridLayout(_d->controls);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    auto* filled = new QPushButton(QStringLiteral("Save"), _d->controls);
    filled->setObjectName(QStringLiteral("tokenSheetFilledButton"));
    auto* outlined = new QPushButton(QStringLiteral("Cancel"), _d->controls);
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto* text = new QPushButton(QStringLiteral("Learn more"), _d->controls);
    text->setFlat(true);
    auto* field = new QLineEdit(_d->controls);
    field->setPlaceholderText(QStringLiteral("Search"));
    auto* errorField = new QLineEdit(QStringLiteral("not an address"), _d->controls);
    errorField->setProperty("error", true);
    auto* slider = new QSlider(Qt::Horizontal, _d->controls);
    slider->setRange(0, 100);
    slider->setValue(40);
    auto* progress = new QProgressBar(_d->controls);
    progress->setValue(65);
    auto* tabs = new QTabBar(_d->controls);
    tabs->addTab(QStringLiteral("Overview"));
    tabs->addTab(QStringLiteral("Activity"));
    auto* check = new QCheckBox(QStringLiteral("Notify me"), _d->controls);
    check->setChecked(true);
    grid->addWidget(filled, 0, 0);
    grid->addWidget(outlined, 0, 1);
    grid->addWidget(text, 0, 2);
    grid->addWidget(field, 1, 0, 1, 2);
    grid->addWidget(errorField, 1, 2);
    grid->addWidget(slider, 2, 0);
    grid->addWidget(progress, 2, 1);
    grid->addWidget(check, 2, 2);
    grid->addWidget(tabs, 3, 0, 1, 3);
    _d->controls->setGeometry(kTokenSheetMargin + 560, 680, 560, 200);
}

TokenSheet::TokenSheet(const QString& packId, Brightness brightness, QWidget* parent) : TokenSheet(packId, parent)
{
    _d->brightness = brightness;
    const ToolkitTheme theme = AppleTheme::createTheme(_d->pack(), brightness);
    _d->controls->setPalette(theme.palette);
    _d->controls->setStyleSheet(theme.styleSheet);
}

TokenSheet::~TokenSheet() = default;

QString TokenSheet::packId() const
{
    return _d->pack().id();
}

Brightness TokenSheet::brightness() const
{
    return _d->shown();
}

QRect TokenSheet::swatchRect(const QString& role) const
{
    const auto roles = tokenSheetRoles();
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (QString::fromLatin1(roles[i].name) == role) {
            const int col = int(i) % kTokenSheetSwatchColumns;
            const int row = int(i) / kTokenSheetSwatchColumns;
            return QRect(kTokenSheetMargin + col * (kTokenSheetSwatchW + 12), 84 + row * (kTokenSheetSwatchH + 26),
                         kTokenSheetSwatchW, kTokenSheetSwatchH);
        }
    }
    return {};
}

void TokenSheet::paintEvent(QPaintEvent*)
{
    const ThemePack& pack = _d->pack();
    const AppTokens t(pack, _d->shown());
    const ThemePackColors& c = t.colors;
    const ThemePackTypography& type = t.typography;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.systemBackground);

    const auto font = [&](double size, int weight) { return typeRole(type, weight, size).toFont(); };
    const int m = kTokenSheetMargin;

    // Title.
    p.setPen(c.label);
    p.setFont(font(28, type.semibold));
    p.drawText(QRect(m, 16, 800, 40), Qt::AlignLeft | Qt::AlignVCenter,
               pack.name() + QStringLiteral("  ·  ") + brightnessName(t.brightness));
    p.setFont(font(12, type.regular));
    p.setPen(c.secondaryLabel);
    p.drawText(QRect(m, 52, 1100, 20), Qt::AlignLeft, QStringLiteral("id \"%1\"  ·  %2 / %3  ·  letter spacing %4")
                                                          .arg(pack.id(), type.fontFamily, type.monoFontFamily)
                                                          .arg(type.letterSpacing));

    // Palette.
    const QFont swatchFont = font(10, type.regular);
    for (const TokenSheetRole& role : tokenSheetRoles()) {
        const QRect box = swatchRect(QString::fromLatin1(role.name));
        QPainterPath path;
        path.addRoundedRect(box, t.spacing.componentBorderRadius, t.spacing.componentBorderRadius);
        p.fillPath(path, c.*role.member);
        p.setPen(QPen(t.ink(15), std::max(1.0, t.spacing.borderWidthHairline)));
        p.drawPath(path);
        p.setFont(swatchFont);
        p.setPen(c.secondaryLabel);
        const QString name = p.fontMetrics().elidedText(QString::fromLatin1(role.name), Qt::ElideRight, box.width());
        p.drawText(QRect(box.left(), box.bottom() + 2, box.width(), 16), Qt::AlignLeft, name);
    }

    // The ink ladder.
    int y = 84 + 4 * (kTokenSheetSwatchH + 26) + 8;
    p.setFont(font(14, type.semibold));
    p.setPen(c.label);
    p.drawText(QPoint(m, y), QStringLiteral("Ink"));
    y += 10;
    int x = m;
    for (int step : AppTokens::inkSteps()) {
        p.fillRect(QRect(x, y, 56, 36), t.ink(step));
        p.setFont(swatchFont);
        p.setPen(c.secondaryLabel);
        p.drawText(QRect(x, y + 38, 56, 14), Qt::AlignLeft, QString::number(step));
        x += 62;
    }

    // Shapes: radii and border widths.
    y += 76;
    p.setFont(font(14, type.semibold));
    p.setPen(c.label);
    p.drawText(QPoint(m, y), QStringLiteral("Shapes"));
    y += 12;
    const std::pair<const char*, double> radii[] = {{"component", t.spacing.componentBorderRadius},
                                                    {"card", t.spacing.cardBorderRadius},
                                                    {"button", t.spacing.buttonBorderRadius},
                                                    {"input", t.spacing.inputBorderRadius},
                                                    {"dialog", t.spacing.dialogBorderRadius}};
    const double widths[] = {t.spacing.borderWidthHairline, t.spacing.borderWidthThin, t.spacing.borderWidthThick,
                             t.spacing.borderWidthThin, t.spacing.borderWidthThin};
    x = m;
    for (std::size_t i = 0; i < std::size(radii); ++i) {
        const QRectF box(x, y, 96, 56);
        QPainterPath path;
        path.addRoundedRect(box, radii[i].second, radii[i].second);
        p.fillPath(path, c.surfaceHighest);
        p.setPen(QPen(c.separator, std::max(1.0, widths[i])));
        p.drawPath(path);
        p.setFont(swatchFont);
        p.setPen(c.secondaryLabel);
        p.drawText(QRectF(x, y + 60, 120, 14), Qt::AlignLeft,
                   QStringLiteral("%1 %2 / %3").arg(QString::fromLatin1(radii[i].first)).arg(radii[i].second).arg(widths[i]));
        x += 110;
    }

    // Glass and shadows.
    const ShadowList floating = pack.glass().floatingShadow.value_or(
        ShadowList{BoxShadow{AppTokens::blackAlpha(0.12), QPointF(0, 4), 20, -4}, BoxShadow{AppTokens::blackAlpha(0.06), QPointF(0, 1), 6, -2}});
    const QRectF glassBox(m + 580, y, 220, 56);
    const int shapesY = y;
    paintBoxShadows(p, glassBox, t.spacing.cardBorderRadius, floating, 4);
    QPainterPath glassPath;
    glassPath.addRoundedRect(glassBox, t.spacing.cardBorderRadius, t.spacing.cardBorderRadius);
    p.fillPath(glassPath, t.glassFill());
    p.setPen(QPen(t.glassBorder(), 1));
    p.drawPath(glassPath);
    p.setFont(swatchFont);
    p.setPen(c.label);
    p.drawText(glassBox.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("glass %1 · blur %2/%3").arg(pack.glass().enabled ? QStringLiteral("on") : QStringLiteral("off"))
                   .arg(t.glassBlurMedium())
                   .arg(t.glassBlurHeavy()));

    // Type roles.
    y += 96;
    p.setFont(font(14, type.semibold));
    p.setPen(c.label);
    p.drawText(QPoint(m, y), QStringLiteral("Type"));
    y += 8;
    const std::tuple<const char*, double, int> roles[] = {
        {"displayLg 40", 40, type.regular}, {"display 28", 28, type.regular}, {"headingXl 20", 20, type.regular},
        {"heading 16", 16, type.regular},   {"listTitle 14 medium", 14, type.medium}, {"body 14", 14, type.regular},
        {"chatH3 13 semibold", 13, type.semibold}, {"caption 12", 12, type.regular}, {"micro 10", 10, type.regular},
    };
    for (const auto& [label, size, weight] : roles) {
        const TextStyle style = typeRole(type, weight, size);
        p.setFont(style.toFont());
        p.setPen(c.label);
        const int h = int(std::ceil(style.lineHeightPx()));
        p.drawText(QRect(m, y, 560, h), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(label));
        y += h;
    }

    // Navigation words and focus-mode icons, on the right.
    const NavLabels& nav = pack.navLabels();
    int ry = shapesY + 110;
    p.setFont(font(14, type.semibold));
    p.setPen(c.label);
    p.drawText(QPoint(m + 560, ry), QStringLiteral("Navigation"));
    p.setFont(font(13, type.regular));
    p.setPen(c.secondaryLabel);
    const QStringList captions{nav.dashboard.plural, nav.tasks.plural, nav.chats.plural, nav.library.plural,
                               nav.community.plural, nav.store.plural, nav.wallet.plural, nav.teams.plural};
    p.drawText(QRect(m + 560, ry + 8, 560, 40), Qt::AlignLeft | Qt::TextWordWrap, captions.join(QStringLiteral("  ·  ")));
    ry += 60;
    x = m + 560;
    for (FocusMode mode : {FocusMode::Me, FocusMode::Work, FocusMode::Community}) {
        const QColor accent = AppleColors::createColorScheme(c, focusModeKey(mode), t.brightness).primary;
        if (ThemeFonts::hasIconGlyph(focusModeIcon(mode))) {
            QFont icon(ThemeFonts::iconFamily());
            icon.setPixelSize(20);
            p.setFont(icon);
            p.setPen(accent);
            const char32_t glyph = focusModeIcon(mode);
            p.drawText(QRect(x, ry, 24, 24), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
        } else {
            p.setBrush(accent);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRect(x + 4, ry + 4, 16, 16));
            p.setBrush(Qt::NoBrush);
        }
        p.setFont(font(13, type.medium));
        p.setPen(accent);
        p.drawText(QRect(x + 30, ry, 120, 24), Qt::AlignLeft | Qt::AlignVCenter, focusModeName(mode));
        x += 150;
    }
}

} // namespace tolvik
