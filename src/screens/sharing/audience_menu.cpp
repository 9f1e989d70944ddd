#include "screens/sharing/audience_menu.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/sharing/audience_actions.h"
#include "providers/sharing/share_candidates.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kAudienceMenuLock = 0xE10B;
constexpr char32_t kAudienceMenuMore = 0xE1A2;
constexpr char32_t kAudienceMenuCheck = 0xE06C;
constexpr int kAudienceFailureMs = 4000;

// Given to the trigger while no summary is known: it opens nothing.
class AudienceNoMenu final : public AnchoredMenuController
{
public:
    void open(std::optional<QPoint>, bool) override {}
    void close() override {}
    void toggle() override {}
    bool isOpen() const override { return false; }
};

AudienceNoMenu& audienceNoMenu()
{
    static AudienceNoMenu handle;
    return handle;
}

} // namespace

AudienceMenu::AudienceMenu(StateContainer& state, AccessTarget target, TriggerBuilder trigger,
                           std::function<void()> onMore, std::function<void()> onOffer, Candidates candidates,
                           QWidget* parent)
    : QWidget(parent), _state(&state), _target(std::move(target)), _triggerBuilder(std::move(trigger)),
      _onMore(std::move(onMore)), _candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("audience-menu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    AudienceMessenger messenger;
    QPointer<AudienceMenu> self(this);
    messenger.undo = [self](const QString& text, AudienceUndo undo) {
        showUndoSnackBar(self ? SnackBarHost::forWidget(self) : nullptr, text, std::move(undo));
    };
    messenger.failed = [self](const QString& text, std::function<void()> retry) {
        if (SnackBarHost* host = self ? SnackBarHost::forWidget(self) : nullptr)
            host->show(SnackBarRequest{text, QStringLiteral("Retry"), std::move(retry), kAudienceFailureMs});
    };
    // Only while the menu is still shown; a closed menu clears nothing.
    messenger.confirmOnlyMe = [self](QString title, QString message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        const bool confirmed =
            co_await confirmAdaptive(self, title, message, QString::fromLatin1("Only me"), options);
        co_return confirmed && self;
    };
    _actions = new AudienceActions(state, _target, std::move(messenger), std::move(onOffer), this);
    connect(_actions, &AudienceActions::busyChanged, this, [this] {
        if (_menu)
            _menu->refresh();
    });

    ShareSummaryNotifier& summary = state.read(shareSummaryProvider(_target.key()));
    // Only the summary itself counts, not whether its last load failed.
    listen(select(summary, [](const CachedLinkedWork<ShareSummary>& s) { return s.data; }), this,
           [this](const std::optional<ShareSummary>& data) { follow(data); });
    follow(summary.state().data);
}

AudienceMenu::~AudienceMenu() = default;

void AudienceMenu::follow(const std::optional<ShareSummary>& summary)
{
    if (!_state)
        return;
    const bool hasSummary = summary.has_value();
    if (_trigger && hasSummary == _hasSummary) {
        if (_menu)
            _menu->refresh();
        return;
    }
    _hasSummary = hasSummary;
    if (_menu) {
        _menu->hide();
        _menu->deleteLater();
    } else if (_trigger) {
        _trigger->hide();
        _trigger->deleteLater();
    }
    _menu = nullptr;
    _trigger = nullptr;
    if (!hasSummary) {
        _trigger = _triggerBuilder ? _triggerBuilder(audienceNoMenu()) : nullptr;
        if (_trigger)
            layout()->addWidget(_trigger);
        return;
    }
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 320;
    options.sheetHeight = MenuSheetHeight::open;
    _menu = new AnchoredMenu(_triggerBuilder, [this](AnchoredMenuController& controller) { return buildRows(controller); },
                             options);
    _trigger = _menu->trigger();
    layout()->addWidget(_menu);

    // The candidates load on their own; an open menu follows them.
    const std::optional<QString> teamId = _target.teamId ? _target.teamId : summary->workspaceId;
    if (!_candidates) {
        listen(_state->read(itemTeamCandidatesProvider(teamId)), _menu, [menu = _menu](const auto&) {
            if (menu)
                menu->refresh();
        });
    }
}

QList<QWidget*> AudienceMenu::buildRows(AnchoredMenuController& controller)
{
    QList<QWidget*> rows;
    if (!_state)
        return rows;
    const std::optional<ShareSummary> current = _state->read(shareSummaryProvider(_target.key())).state().data;
    if (!current)
        return rows;
    const bool mayEdit = current->canShare && !current->locked;
    auto* heading = new MenuLabel(QStringLiteral("Who can open this"));
    heading->setObjectName(QStringLiteral("audience-heading"));
    rows.append(heading);
    auto* hint = new MenuLabel(mayEdit ? QStringLiteral("Pick one, it applies at once.")
                                       : QStringLiteral("Only someone who can share this can change it."));
    hint->setObjectName(QStringLiteral("audience-hint"));
    rows.append(hint);
    const std::optional<QString> teamId = _target.teamId ? _target.teamId : current->workspaceId;
    const QList<AccessCandidate> suggestions =
        boundSuggestions(_candidates ? _candidates() : _state->read(itemTeamCandidatesProvider(teamId)).state());
    for (const AccessCandidate& candidate : suggestions)
        rows.append(audienceRow(candidate, *current, mayEdit));
    rows.append(new MenuSeparator);
    if (current->canManage) {
        auto* onlyMe = new MenuRow(QStringLiteral("Only me"));
        onlyMe->setObjectName(QStringLiteral("audience-only-me"));
        onlyMe->setLeading(MenuMark::ofGlyph(kAudienceMenuLock));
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
    more->setLeading(MenuMark::ofGlyph(kAudienceMenuMore));
    QPointer<AudienceMenu> self(this);
    connect(more, &AppInteraction::tapped, more, [self, &controller] {
        controller.close();
        if (self && self->_onMore)
            self->_onMore();
    });
    rows.append(more);
    return rows;
}

QWidget* AudienceMenu::audienceRow(const AccessCandidate& candidate, const ShareSummary& summary, bool mayEdit)
{
    const QString teamId = candidate.scopeTeamId.value_or(candidate.id);
    const std::optional<ShareAudience> audience =
        findAudience(summary, teamId, candidate.scope.value_or(TeamScope::Members));
    const bool inherited = audience && audience->inherited;
    auto* row = new MenuRow(candidate.name);
    row->setObjectName(QStringLiteral("audience-") + candidate.id);
    const std::optional<QString> subtitle =
        inherited ? std::optional<QString>(throughParent(summary.follows ? std::optional<QString>(summary.follows->role)
                                                                         : std::nullopt))
                  : candidate.detail;
    if (subtitle)
        row->setSubtitle(*subtitle);
    const AppTokens& tokens = currentTokens();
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
            paintAppGlyph(painter, mark, kAudienceMenuCheck, 16, markColor);
    }));
    if (audience) {
        const QString word = AudienceActions::levelWord(_target.resourceType, audience->permission);
        QFont caption = tokens.bodyFont;
        caption.setPixelSize(12);
        const double wordWidth = std::ceil(QFontMetricsF(caption).horizontalAdvance(word)) + 2;
        row->setTrailing(MenuMark::ofPainter(wordWidth, [word, caption](QPainter& painter, const QRectF& box, const QColor&) {
            painter.setFont(caption);
            painter.setPen(currentTokens().ink(40));
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignRight, word);
        }));
        row->setAccessibleDescription(word);
    }
    row->setSelected(audience.has_value());
    row->setRowEnabled(mayEdit && !_actions->busyId() && !inherited);
    QPointer<AudienceActions> actions(_actions);
    connect(row, &AppInteraction::tapped, row, [actions, candidate] {
        if (actions)
            spawn(actions->toggle(candidate), "sharing.audience.toggle");
    });
    return row;
}

AnchoredMenu* AudienceMenu::menu() const
{
    return _menu;
}

} // namespace tolvik
