#include "widgets/access/access_candidate_tile.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/access/access_ui.h"
#include "widgets/display/clamped_text.h"
#include "widgets/access/access_level_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kAccessTileGroupGlyph = 0xE1A4;
constexpr char32_t kAccessTileAgentGlyph = 0xE1BB;

} // namespace

AccessAddedBanner::AccessAddedBanner(AccessAddedBannerConfig config, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("access-added-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(0);
    auto* name = accessInkText(config.name + QStringLiteral(" added"), 12, 400, InkStep::ink70, this);
    name->setObjectName(QStringLiteral("access-added-name"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    if (config.row) {
        row->addSpacing(8);
        AccessLevelMenuConfig menu;
        menu.level = config.row->level;
        menu.options = config.row->options.value_or(config.options);
        menu.onChanged = config.onLevel;
        menu.canManage = config.row->canChangeLevel;
        menu.busy = config.busy;
        menu.semanticLabel = QStringLiteral("Access for ") + config.name;
        _level = new AccessLevelMenu(menu, this);
        _level->setObjectName(QStringLiteral("access-added-level"));
        row->addWidget(_level, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    if (config.onUndo) {
        _undo = new AppButton(QStringLiteral("Undo"), this);
        _undo->setObjectName(QStringLiteral("access-added-undo"));
        _undo->setVariant(AppButtonVariant::ghost);
        _undo->setSize(AppButtonSize::xs);
        connect(_undo, &AppInteraction::tapped, this, [undo = config.onUndo] { undo(); });
        row->addWidget(_undo, 0, Qt::AlignVCenter);
    }
    repaintOnThemeChange(this);
}

void AccessAddedBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = AppRadii::current().base();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, currentTokens().ink(InkStep::ink03));
}

AccessCandidateTile::AccessCandidateTile(AccessCandidateTileConfig config, QWidget* parent)
    : AppInteraction(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-candidate-tile"));
    const AccessCandidate& candidate = _config.candidate;
    setTouchTarget(false);
    setFillWidth(true);
    setShrinkable(true);
    setTapAvailable(isTappable());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &AppInteraction::tapped, this, &AccessCandidateTile::tap);
    setAccessibleName(semanticLabel());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(leftInset(), 8, 8, 8);
    row->setSpacing(0);

    PrincipalGlyphConfig glyph;
    if (candidate.isGroup) {
        glyph.icon = kAccessTileGroupGlyph;
    } else if (candidate.isAgent) {
        glyph.icon = kAccessTileAgentGlyph;
        if (candidate.embedId)
            glyph.avatarUrl = candidate.avatarUrl;
    } else {
        glyph.name = candidate.name;
        glyph.id = candidate.id;
        glyph.avatarUrl = candidate.avatarUrl;
    }
    _glyph = new PrincipalGlyph(glyph, this);
    row->addWidget(_glyph, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(accessInkText(candidate.name, 14, 500, InkStep::ink90, this));
    if (candidate.detail)
        column->addWidget(accessInkText(*candidate.detail, 12, 400, InkStep::ink40, this));
    if (candidate.note)
        column->addWidget(accessInkText(*candidate.note, 10, 400, InkStep::ink25, this));
    if (_config.error) {
        _error = new ClampedText(
            *_config.error + QStringLiteral(" · Tap to retry"),
            [] {
                TextStyle style = AppleTypography::bodyStyle();
                style.size = 10;
                return style.toFont();
            },
            [] { return currentTokens().color(ColorRole::Error); }, 2, this);
        _error->setObjectName(QStringLiteral("access-candidate-error"));
        column->addWidget(_error);
    }
    row->addLayout(column, 1);
    row->addSpacing(8);

    if (_config.busy) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, this);
        spinner->setColor(currentTokens().ink(InkStep::ink40));
        row->addWidget(spinner, 0, Qt::AlignVCenter);
    } else if (const QString word = trailingText(); !word.isEmpty()) {
        const InkStep ink = !_config.taken && _config.hint ? InkStep::ink30 : InkStep::ink40;
        _trailing = accessInkText(word, 12, 400, ink, this);
        _trailing->setObjectName(QStringLiteral("access-candidate-trailing"));
        row->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
    repaintOnThemeChange(this);
}

QString AccessCandidateTile::semanticLabel() const
{
    if (_config.taken)
        return _config.candidate.name + QStringLiteral(", ") + _config.takenLabel;
    return _config.actionLabel.value_or(QStringLiteral("Add")) + QLatin1Char(' ') + _config.candidate.name;
}

QString AccessCandidateTile::trailingText() const
{
    if (_config.busy)
        return {};
    if (_config.taken)
        return _config.takenLabel;
    if (_config.hint)
        return *_config.hint;
    return _config.actionLabel.value_or(QString());
}

int AccessCandidateTile::leftInset() const
{
    return 8 + 16 * _config.candidate.depth;
}

QSize AccessCandidateTile::contentSize() const
{
    return layout()->sizeHint();
}

QSize AccessCandidateTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AccessCandidateTile::paintContent(QPainter& painter, const QRectF&, const AppInteractionState& state)
{
    if (!state.hot())
        return;
    const double radius = AppRadii::current().base();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, currentTokens().ink(InkStep::ink05));
}

void AccessCandidateTile::tap()
{
    if (!isTappable() || !_config.onTap)
        return;
    // The handler may rebuild the list and delete this tile.
    const std::function<void()> onTap = _config.onTap;
    onTap();
}

} // namespace tolvik
