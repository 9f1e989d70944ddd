#include "widgets/access/access_level_controls.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/chosen_status.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr char32_t kAccessChevron = 0xE06D;
constexpr char32_t kAccessCheck = 0xE06C;
constexpr char32_t kAccessRemove = 0xE1A3; // user-x

QFont accessPillFont()
{
    QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    font.setWeight(QFont::Normal);
    return font;
}

const AccessLevelOption* accessSelectedOption(const AccessLevelMenuConfig& config)
{
    for (const AccessLevelOption& option : config.options) {
        if (option.level == config.level)
            return &option;
    }
    return nullptr;
}

} // namespace

AccessLevelPill::AccessLevelPill(AccessLevelPillLook look, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _spin(std::make_unique<SpinnerRotation>(this))
{
    setObjectName(QStringLiteral("access-level-pill"));
    setLook(_look);
}

AccessLevelPill::~AccessLevelPill() = default;

void AccessLevelPill::setLook(AccessLevelPillLook look)
{
    _look = std::move(look);
    if (_look.busy)
        _spin->start();
    else
        _spin->stop();
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString AccessLevelPill::text() const
{
    return _look.label.value_or(accessLevelDefaultLabel(_look.level));
}

QSize AccessLevelPill::sizeHint() const
{
    const QFontMetricsF metrics(accessPillFont());
    double width = 8 + 12 + 4 + metrics.horizontalAdvance(text()) + 8;
    if (_look.interactive && !_look.busy)
        width += 4 + 12;
    return QSize(int(std::ceil(width)), 24);
}

void AccessLevelPill::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = tokens.ink(_look.busy ? 40 : _look.interactive ? 60 : 30);
    int backgroundStep = 5;
    if (_look.highlighted)
        backgroundStep = _look.interactive ? 12 : 8;
    else if (_look.interactive || _look.busy)
        backgroundStep = 8;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(box, tokens.ink(backgroundStep));

    double x = 8;
    const double middle = height() / 2.0;
    const QRectF iconBox(x, middle - 6, 12, 12);
    if (_look.busy)
        paintAppGlyph(painter, iconBox, glyphs::kLoader, 12, foreground, _spin->degrees());
    else
        paintAppGlyph(painter, iconBox, _look.icon.value_or(accessLevelIcon(_look.level)), 12, foreground);
    x += 12 + 4;
    painter.setFont(accessPillFont());
    painter.setPen(foreground);
    const QFontMetricsF metrics(accessPillFont());
    const double textWidth = metrics.horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + 4;
    if (_look.interactive && !_look.busy)
        paintAppGlyph(painter, QRectF(x, middle - 6, 12, 12), kAccessChevron, 12, tokens.ink(25));
}

AccessLevelMenu::AccessLevelMenu(AccessLevelMenuConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-level-menu"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const AccessLevelOption* selected = accessSelectedOption(_config);
    AccessLevelPillLook look{_config.level, selected ? selected->label : std::nullopt,
                             selected ? selected->icon : std::nullopt, false, _config.busy, false};
    if (_config.busy || (!_config.canManage && !_config.extraItems)) {
        _pill = new AccessLevelPill(look, this);
        layout->addWidget(_pill);
        return;
    }
    look.interactive = _config.canManage;
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 256;
    options.sheetHeight = MenuSheetHeight::open;
    _menu = new AnchoredMenu(
        [this, look](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new Pressable(this);
            trigger->setObjectName(QStringLiteral("access-level-trigger"));
            trigger->setAccessibleName(_config.semanticLabel.value_or(QString()));
            auto* pill = new AccessLevelPill(look, trigger);
            _pill = pill;
            trigger->setContent(pill);
            connect(trigger, &AppInteraction::stateChanged, pill, [trigger, pill] {
                AccessLevelPillLook next = pill->look();
                const AppInteractionState s = trigger->state();
                next.highlighted = s.hovered || s.pressed || s.focused;
                pill->setLook(next);
            });
            connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) { return buildEntries(controller); }, options, this);
    layout->addWidget(_menu);
}

AccessLevelMenu::~AccessLevelMenu() = default;

AnchoredMenu* AccessLevelMenu::menu() const
{
    return _menu;
}

QList<QWidget*> AccessLevelMenu::buildEntries(AnchoredMenuController& controller)
{
    QList<QWidget*> entries;
    if (_config.header)
        entries.append(new MenuLabel(*_config.header));
    if (_config.canManage) {
        for (const AccessLevelOption& option : _config.options) {
            auto* row = new MenuRow(option.label.value_or(accessLevelDefaultLabel(option.level)));
            row->setObjectName(QStringLiteral("access-level-option"));
            row->setSubtitle(option.description.value_or(accessLevelDescription(option.level)));
            row->setLeading(MenuMark::ofGlyph(option.icon.value_or(accessLevelIcon(option.level))));
            const bool current = option.level == _config.level;
            row->setTrailing(MenuMark::ofGlyph(kAccessCheck, 14).asHidden(!current));
            row->setSelected(current);
            row->setRowEnabled(option.enabled);
            const AccessLevel level = option.level;
            connect(row, &AppInteraction::tapped, row, [this, &controller, level] {
                controller.close();
                if (level != _config.level && _config.onChanged)
                    _config.onChanged(level);
            });
            entries.append(row);
        }
        if (_config.removeLabel && _config.onRemove) {
            entries.append(new MenuSeparator);
            auto* remove = new MenuRow(*_config.removeLabel);
            remove->setObjectName(QStringLiteral("access-level-remove"));
            remove->setLeading(MenuMark::ofGlyph(kAccessRemove));
            remove->setDestructive(true);
            connect(remove, &AppInteraction::tapped, remove, [this, &controller] {
                controller.close();
                _config.onRemove();
            });
            entries.append(remove);
        }
    }
    if (_config.extraItems) {
        if (_config.canManage)
            entries.append(new MenuSeparator);
        entries.append(_config.extraItems(controller));
    }
    return entries;
}

PrincipalGlyph::PrincipalGlyph(PrincipalGlyphConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("principal-glyph"));
    // The dot sits 2 points outside the circle.
    setFixedSize(sizeHint());
    const bool photo = _config.avatarUrl && !_config.avatarUrl->isEmpty();
    if (!_config.icon || photo)
        _avatar = buildAvatar();
}

QWidget* PrincipalGlyph::buildAvatar()
{
    PersonAvatarConfig avatar;
    avatar.name = _config.name.value_or(QString());
    avatar.id = _config.id.value_or(QString());
    avatar.avatarUrl = _config.avatarUrl.value_or(QString());
    avatar.size = PersonAvatarSize::md;
    avatar.diameter = kDiameter;
    auto* widget = new PersonAvatar(avatar, this);
    widget->setGeometry(0, 0, kDiameter, kDiameter);
    return widget;
}

bool PrincipalGlyph::showsDot() const
{
    return !_config.icon && _config.status && *_config.status != UserStatus::offline;
}

QSize PrincipalGlyph::sizeHint() const
{
    return QSize(kDiameter + 2, kDiameter + 2);
}

void PrincipalGlyph::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, kDiameter, kDiameter);
    if (_config.icon && !_avatar) {
        const QColor accent = tokens.color(ColorRole::Accent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.10));
        painter.drawEllipse(circle);
        paintAppGlyph(painter, circle, *_config.icon, 16, accent);
    }
    if (showsDot()) {
        const double ring = tokens.spacing.borderWidthThick;
        const QRectF dot(kDiameter + 2 - 12, kDiameter + 2 - 12, 12, 12);
        painter.setPen(QPen(tokens.color(ColorRole::Background), ring));
        painter.setBrush(userStatusColor(*_config.status));
        painter.drawEllipse(dot.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
}

} // namespace tolvik
