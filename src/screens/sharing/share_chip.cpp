#include "screens/sharing/share_chip.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_summary.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/adaptive_layout.h"
#include "screens/sharing/audience_menu.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr char32_t kShareChipLock = 0xE10B;
constexpr char32_t kShareChipWorkspace = 0xE290;
constexpr char32_t kShareChipShared = 0xE1A4;
constexpr char32_t kShareChipRetry = 0xE145;
constexpr char32_t kShareChipCaret = 0xE06D;

char32_t shareChipReachIcon(ShareReach reach)
{
    switch (reach) {
    case ShareReach::OnlyOwner: return kShareChipLock;
    case ShareReach::Public: return glyphs::kGlobe;
    case ShareReach::Workspace: return kShareChipWorkspace;
    case ShareReach::Shared: return kShareChipShared;
    }
    return kShareChipShared;
}

QFont shareChipFont()
{
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(13);
    return font;
}

} // namespace

SharePill::SharePill(QString label, char32_t icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _icon(icon), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("share-chip"));
    setToolTip(_label);
    setAccessibleName(_label);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
}

void SharePill::setLabel(const QString& label)
{
    if (_label == label)
        return;
    _label = label;
    setToolTip(_label);
    updateGeometry();
    update();
}

void SharePill::setIcon(char32_t icon)
{
    _icon = icon;
    update();
}

void SharePill::setDimmed(bool dimmed)
{
    _dimmed = dimmed;
    update();
}

void SharePill::setCompact(bool compact)
{
    _compact = compact;
    updateGeometry();
    update();
}

void SharePill::setCaret(bool caret)
{
    _caret = caret;
    updateGeometry();
    update();
}

void SharePill::setAccessibleLabel(const QString& label)
{
    setAccessibleName(label);
}

void SharePill::tap()
{
    if (_onTap)
        _onTap();
}

QSize SharePill::sizeHint() const
{
    if (_compact)
        return QSize(44, 44);
    const QFontMetricsF metrics(shareChipFont());
    double width = 8 + 12 + 6 + metrics.horizontalAdvance(_label) + 8;
    if (_caret)
        width += 4 + 12;
    return QSize(int(std::min(448.0, std::ceil(width))), 28);
}

void SharePill::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = tokens.ink(_dimmed ? 30 : 50);
    const bool highlighted = _hovered && _onTap;
    if (_compact) {
        if (highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(8));
            painter.drawEllipse(QRectF(rect()));
        }
        paintAppGlyph(painter, QRectF(rect()), _icon, 14, ink);
        return;
    }
    if (highlighted) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(box, tokens.ink(8));
    }
    const double middle = height() / 2.0;
    paintAppGlyph(painter, QRectF(8, middle - 6, 12, 12), _icon, 12, ink);
    double right = width() - 8;
    if (_caret) {
        paintAppGlyph(painter, QRectF(right - 12, middle - 6, 12, 12), kShareChipCaret, 12, tokens.ink(25));
        right -= 12 + 4;
    }
    painter.setFont(shareChipFont());
    painter.setPen(ink);
    const QRectF textBox(8 + 12 + 6, 0, std::max(0.0, right - 26), height());
    const QString shown = QFontMetricsF(shareChipFont()).elidedText(_label, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void SharePill::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void SharePill::enterEvent(QEnterEvent*)
{
    _hovered = true;
    update();
}

void SharePill::leaveEvent(QEvent*)
{
    _hovered = false;
    update();
}

ShareChip::ShareChip(StateContainer& state, AccessTarget target, std::function<void()> openAccess,
                     Candidates candidates, QWidget* parent)
    : QWidget(parent), _state(&state), _target(std::move(target)), _openAccess(std::move(openAccess)),
      _candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("share-chip-host"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ShareSummaryNotifier& summary = state.read(shareSummaryProvider(_target.key()));
    listen(summary, this, [this](const auto&) { rebuild(); });
    rebuild();
}

ShareChip::~ShareChip() = default;

AudienceMenu* ShareChip::audienceMenu() const
{
    return _audience;
}

AnchoredMenu* ShareChip::menu() const
{
    return _audience ? _audience->menu() : nullptr;
}

void ShareChip::clearContent()
{
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    _pill = nullptr;
    _audience = nullptr;
}

void ShareChip::rebuild()
{
    if (!_state)
        return;
    ShareSummaryNotifier& holder = _state->read(shareSummaryProvider(_target.key()));
    const auto& pair = holder.state();
    const bool compact = usesSheet(this) || LinkedColumnItemControls::maybeOf(this).has_value();
    if (pair.data && !pair.data->locked) {
        const ShareSummary& summary = *pair.data;
        const QString label = shareChipLabel(summary);
        const char32_t icon = shareChipReachIcon(summary.state);
        // The menu stays across summary changes: a change it runs keeps its
        // busy row, and an open menu stays open.
        if (_audience) {
            if (_pill) {
                _pill->setLabel(label);
                _pill->setIcon(icon);
                _pill->setAccessibleLabel(QStringLiteral("Who can open this: ") + label);
                _pill->setCompact(compact);
            }
            return;
        }
        clearContent();
        QPointer<ShareChip> self(this);
        auto* audience = new AudienceMenu(
            *_state, _target,
            [self, label, icon, compact](AnchoredMenuController& controller) -> QWidget* {
                auto* pill = new SharePill(label, icon, [&controller] { controller.toggle(); });
                pill->setCaret(true);
                pill->setCompact(compact);
                pill->setAccessibleLabel(QStringLiteral("Who can open this: ") + label);
                if (self)
                    self->_pill = pill;
                return pill;
            },
            _openAccess, _openAccess, _candidates);
        _audience = audience;
        _content = audience;
        layout()->addWidget(audience);
        return;
    }
    clearContent();
    if (pair.data) {
        _pill = new SharePill(shareChipLabel(*pair.data), kShareChipLock, {});
    } else if (pair.failed && holder.isRefused()) {
        return;
    } else if (pair.failed) {
        QPointer<ShareChip> self(this);
        _pill = new SharePill(QStringLiteral("Couldn't load sharing · Retry"), kShareChipRetry, [self] {
            if (self && self->_state)
                self->_state->read(shareSummaryProvider(self->_target.key())).refreshNow();
        });
    } else {
        _pill = new SharePill(QStringLiteral("Sharing"), kShareChipShared, {});
        _pill->setDimmed(true);
    }
    _pill->setCompact(compact);
    _content = _pill;
    layout()->addWidget(_content);
}

} // namespace tolvik
