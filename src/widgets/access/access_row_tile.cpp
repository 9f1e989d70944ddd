#include "widgets/access/access_row_tile.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/user_statuses.h"
#include "utils/paths/url_parts.h"
#include "widgets/access/access_ui.h"
#include "widgets/assistant/assistant_badged.h"
#include "widgets/display/clamped_text.h"
#include "widgets/routing/router_view.h"
#include "widgets/access/access_level_controls.h"
#include "widgets/display/principal_tag.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kRowTileGroupGlyph = 0xE1A4;
constexpr char32_t kRowTileAgentGlyph = 0xE1BB;

} // namespace

AccessRowTile::AccessRowTile(AccessRowTileConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    const AccessRow& row = _config.row;
    setObjectName(QStringLiteral("access-row-tile"));
    setAttribute(Qt::WA_Hover);
    _line = new QHBoxLayout(this);
    _line->setContentsMargins(8, 6, 8, 6);
    _line->setSpacing(0);

    std::optional<UserStatus> status;
    const bool presence = _config.presence && row.userId && !row.isGroup && !row.isAgent;
    if (presence)
        status = _config.presence->statusOf(*row.userId).value_or(UserStatus::offline);
    _glyph = buildGlyph(status);
    _line->addWidget(_glyph, 0, Qt::AlignVCenter);
    _line->addSpacing(12);
    if (presence) {
        // The dot follows the person's presence.
        _config.presence->onStatusChange(*row.userId, this, [this](const std::optional<UserStatus>& now) {
            QWidget* next = buildGlyph(now.value_or(UserStatus::offline));
            delete _line->replaceWidget(_glyph, next);
            _glyph->deleteLater();
            _glyph = next;
        });
    }

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* nameLine = new QHBoxLayout;
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(6);
    auto* name = accessInkText(row.name, 14, 500, InkStep::ink90, this);
    name->setObjectName(QStringLiteral("access-row-name"));
    _name = name;
    nameLine->addWidget(name, 0, Qt::AlignVCenter);
    if (row.isYou)
        nameLine->addWidget(accessInkText(QStringLiteral("you"), 12, 400, InkStep::ink40, this), 0,
                            Qt::AlignVCenter);
    if (row.isGuest)
        nameLine->addWidget(new PrincipalTag(QStringLiteral("Guest"), true, this), 0, Qt::AlignVCenter);
    nameLine->addStretch(1);
    column->addLayout(nameLine);
    if (row.detail)
        column->addWidget(accessInkText(*row.detail, 12, 400, InkStep::ink40, this));
    if (_config.caption)
        column->addWidget(accessInkText(*_config.caption, 11, 400, InkStep::ink30, this));
    if (_config.error) {
        _error = new ClampedText(
            *_config.error, [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::Error); }, 2, this);
        _error->setObjectName(QStringLiteral("access-row-error"));
        column->addWidget(_error);
    }
    _line->addLayout(column, 1);

    if (_config.cells) {
        _config.cells->setParent(this);
        _line->addWidget(_config.cells, 0, Qt::AlignVCenter);
    }
    if (_config.trailing) {
        _line->addSpacing(8);
        _config.trailing->setParent(this);
        _line->addWidget(_config.trailing, 0, Qt::AlignVCenter);
    }
    _line->addSpacing(8);
    if (_config.levelControl) {
        _level = _config.levelControl;
        _level->setParent(this);
    } else {
        AccessLevelMenuConfig menu;
        menu.level = row.level;
        menu.options = _config.options;
        menu.onChanged = _config.onLevel;
        menu.canManage = row.canChangeLevel;
        menu.busy = _config.busy;
        menu.semanticLabel = QStringLiteral("Access for ") + row.name;
        if (row.canRemove) {
            menu.removeLabel = QStringLiteral("Remove access");
            menu.onRemove = _config.onRemove;
        }
        menu.extraItems = _config.menuExtras;
        _level = new AccessLevelMenu(menu, this);
        _level->setObjectName(QStringLiteral("access-level-") + row.id);
    }
    _line->addWidget(_level, 0, Qt::AlignVCenter);

    if (row.userId) {
        _name->setCursor(Qt::PointingHandCursor);
        _name->installEventFilter(this);
    }
    repaintOnThemeChange(this);
}

QWidget* AccessRowTile::buildGlyph(std::optional<UserStatus> status)
{
    const AccessRow& row = _config.row;
    PrincipalGlyphConfig glyph;
    QWidget* out = nullptr;
    if (row.isGroup) {
        glyph.icon = kRowTileGroupGlyph;
        out = new PrincipalGlyph(glyph, this);
    } else if (row.isAgent) {
        glyph.icon = kRowTileAgentGlyph;
        if (row.showAgentAvatar)
            glyph.avatarUrl = row.avatarUrl;
        out = new PrincipalGlyph(glyph, this);
    } else {
        glyph.name = row.name;
        glyph.id = row.userId;
        glyph.avatarUrl = row.avatarUrl;
        glyph.status = status;
        out = new AssistantBadged(new PrincipalGlyph(glyph), PrincipalGlyph::kDiameter, row.withAssistant, this);
    }
    out->setObjectName(QStringLiteral("access-row-glyph"));
    if (row.userId) {
        out->setCursor(Qt::PointingHandCursor);
        out->installEventFilter(this);
    }
    return out;
}

std::optional<QString> AccessRowTile::profileRoute() const
{
    if (!_config.row.userId)
        return std::nullopt;
    return QStringLiteral("/player/") + encodeRouteId(*_config.row.userId);
}

void AccessRowTile::openProfile()
{
    const std::optional<QString> route = profileRoute();
    if (!route)
        return;
    if (RouterView* router = routerViewAbove(this))
        router->push(*route);
}

bool AccessRowTile::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == _glyph || watched == _name) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openProfile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AccessRowTile::paintEvent(QPaintEvent*)
{
    if (!_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = AppRadii::current().base();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, currentTokens().ink(InkStep::ink05));
}

void AccessRowTile::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AccessRowTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace tolvik
