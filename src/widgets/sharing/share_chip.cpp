#include "widgets/sharing/share_chip.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_summary.h"
#include "providers/sharing/audience_actions.h"
#include "providers/sharing/share_candidates.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/app_glyph.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr char32_t kShareChipLock = 0xE10B;
constexpr char32_t kShareChipPublic = 0xE0E8;
constexpr char32_t kShareChipWorkspace = 0xE290;
constexpr char32_t kShareChipShared = 0xE1A4;
constexpr char32_t kShareChipRetry = 0xE145;
constexpr char32_t kShareChipCaret = 0xE06D;
constexpr char32_t kShareChipMore = 0xE1A2;
constexpr char32_t kShareChipCheck = 0xE06C;

char32_t shareChipReachIcon(ShareReach reach)
{
    switch (reach) {
    case ShareReach::OnlyOwner: return kShareChipLock;
    case ShareReach::Public: return kShareChipPublic;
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

    AudienceMessenger messenger;
    QPointer<ShareChip> self(this);
    messenger.undo = [self](const QString& text, AudienceUndo undo) {
        showUndoSnackBar(self ? SnackBarHost::forWidget(self) : nullptr, text, std::move(undo));
    };
    messenger.failed = [self](const QString& text, std::function<void()> retry) {
        if (SnackBarHost* host = self ? SnackBarHost::forWidget(self) : nullptr)
            host->show(SnackBarRequest{text, QStringLiteral("Retry"), std::move(retry), 4000});
    };
    messenger.confirmOnlyMe = [self](QString title, QString message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        co_return co_await confirmAdaptive(self, title, message, QString::fromLatin1("Only me"), options);
    };
    _actions = new AudienceActions(state, _target, std::move(messenger), _openAccess, this);

    ShareSummaryNotifier& summary = state.read(shareSummaryProvider(_target.key()));
    listen(summary, this, [this](const auto&) { rebuild(); });
    connect(_actions, &AudienceActions::busyChanged, this, [this] {
        if (_menu)
            _menu->refresh();
    });
    rebuild();
}

ShareChip::~ShareChip() = default;

AnchoredMenu* ShareChip::menu() const
{
    return _menu;
}

void ShareChip::rebuild()
{
    if (!_state)
        return;
    ShareSummaryNotifier& holder = _state->read(shareSummaryProvider(_target.key()));
    const auto& pair = holder.state();
    if (_content) {
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    _pill = nullptr;
    _menu = nullptr;
    const bool compact = usesSheet(this) || LinkedColumnItemControls::of(this).has_value();
    if (!pair.data) {
        if (pair.failed && holder.isRefused())
            return;
        QPointer<ShareChip> self(this);
        if (pair.failed) {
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
        return;
    }
    const ShareSummary& summary = *pair.data;
    const QString label = shareChipLabel(summary);
    if (summary.locked) {
        _pill = new SharePill(label, kShareChipLock, {});
        _pill->setCompact(compact);
        _content = _pill;
        layout()->addWidget(_content);
        return;
    }
    const char32_t icon = shareChipReachIcon(summary.state);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 320;
    options.sheetHeight = MenuSheetHeight::open;
    _menu = new AnchoredMenu(
        [this, label, icon, compact](AnchoredMenuController& controller) -> QWidget* {
            auto* pill = new SharePill(label, icon, [&controller] { controller.toggle(); });
            pill->setCaret(true);
            pill->setCompact(compact);
            pill->setAccessibleLabel(QStringLiteral("Who can open this: ") + label);
            _pill = pill;
            return pill;
        },
        [this](AnchoredMenuController& controller) { return buildMenu(controller); }, options);
    _content = _menu;
    layout()->addWidget(_content);
}

QList<QWidget*> ShareChip::buildMenu(AnchoredMenuController& controller)
{
    QList<QWidget*> rows;
    if (!_state)
        return rows;
    const std::optional<ShareSummary> current = _state->read(shareSummaryProvider(_target.key())).state().data;
    if (!current)
        return rows;
    const bool mayEdit = current->canShare && !current->locked;
    rows.append(new MenuLabel(QStringLiteral("Who can open this")));
    rows.append(new MenuLabel(mayEdit ? QStringLiteral("Pick one, it applies at once.")
                                      : QStringLiteral("Only someone who can share this can change it.")));
    // Without candidates from the caller, offer the item's team and its groups.
    const QList<AccessCandidate> suggestions = boundSuggestions(
        _candidates ? _candidates() : _state->read(itemTeamCandidatesProvider(_target.teamId)).state());
    const AppTokens& tokens = currentTokens();
    for (const AccessCandidate& candidate : suggestions) {
        const QString teamId = candidate.scopeTeamId.value_or(candidate.id);
        const std::optional<ShareAudience> audience =
            findAudience(*current, teamId, candidate.scope.value_or(TeamScope::Members));
        const bool inherited = audience && audience->inherited;
        auto* row = new MenuRow(candidate.name);
        row->setObjectName(QStringLiteral("audience-") + candidate.id);
        const std::optional<QString> subtitle =
            inherited ? std::optional<QString>(throughParent(current->follows ? std::optional<QString>(current->follows->role)
                                                                              : std::nullopt))
                      : candidate.detail;
        if (subtitle)
            row->setSubtitle(*subtitle);
        const bool busy = _actions->busyId() == candidate.id;
        // Indented by depth: the mark sits at the end of a wider leading box.
        const double indent = 16.0 * candidate.depth;
        const QColor markColor = busy ? tokens.ink(40) : tokens.color(ColorRole::Accent);
        const bool markShown = busy || audience.has_value();
        row->setLeading(MenuMark::ofPainter(16 + indent, [busy, indent, markColor, markShown](
                                                             QPainter& painter, const QRectF& box, const QColor&) {
            if (!markShown)
                return;
            const QRectF mark(box.left() + indent, box.top(), 16, box.height());
            if (busy)
                paintAppGlyph(painter, mark, glyphs::kLoader, 12, markColor);
            else
                paintAppGlyph(painter, mark, kShareChipCheck, 16, markColor);
        }));
        if (audience) {
            const QString word = AudienceActions::levelWord(_target.resourceType, audience->permission);
            QFont caption = currentTokens().bodyFont;
            caption.setPixelSize(12);
            const double wordWidth = std::ceil(QFontMetricsF(caption).horizontalAdvance(word)) + 2;
            row->setTrailing(MenuMark::ofPainter(wordWidth, [word, caption](QPainter& painter, const QRectF& box, const QColor&) {
                painter.setFont(caption);
                painter.setPen(currentTokens().ink(40));
                painter.drawText(box, Qt::AlignVCenter | Qt::AlignRight, word);
            }));
        }
        row->setSelected(audience.has_value());
        row->setRowEnabled(mayEdit && !_actions->busyId() && !inherited);
        QPointer<AudienceActions> actions(_actions);
        connect(row, &AppInteraction::tapped, row, [actions, candidate] {
            if (actions)
                spawn(actions->toggle(candidate), "sharing.audience.toggle");
        });
        rows.append(row);
    }
    rows.append(new MenuSeparator);
    if (current->canManage) {
        auto* onlyMe = new MenuRow(QStringLiteral("Only me"));
        onlyMe->setObjectName(QStringLiteral("audience-only-me"));
        onlyMe->setLeading(MenuMark::ofGlyph(kShareChipLock));
        onlyMe->setSelected(current->state == ShareReach::OnlyOwner);
        QPointer<AudienceActions> actions(_actions);
        connect(onlyMe, &AppInteraction::tapped, onlyMe, [actions, &controller] {
            controller.close();
            if (actions)
                spawn(actions->onlyMe(), "sharing.audience.onlyMe");
        });
        rows.append(onlyMe);
    }
    auto* more = new MenuRow(mayEdit ? QStringLiteral("More people and groups…") : QStringLiteral("See who can open it"));
    more->setObjectName(QStringLiteral("audience-more"));
    more->setLeading(MenuMark::ofGlyph(kShareChipMore));
    connect(more, &AppInteraction::tapped, more, [this, &controller] {
        controller.close();
        if (_openAccess)
            _openAccess();
    });
    rows.append(more);
    return rows;
}

} // namespace tolvik
