#include "screens/assistant/group_wendo_slot.h"

#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agents/configured_agent.h"
#include "providers/agents/configured_agents.h"
#include "providers/agents/group_wendo.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/teams/group_side_views.h"
#include "utils/async/spawn.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Cut with an ellipsis after `lines`; coloured afresh on each rebuild, which a
// theme change asks for.
OverflowTooltipText* groupWendoText(const QString& text, int weight, double size, const QColor& color, int lines)
{
    auto* label = new OverflowTooltipText(text, AppleTypography::role(weight, size).toFont(), lines, text);
    label->setColor(color);
    return label;
}

// A panel's scroll area keeps a size change from rising on its own: ask the
// panel around the slot (if any) to place itself again.
void groupWendoSlotRelayout(QWidget* from)
{
    for (QWidget* up = from->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<AdaptivePanel*>(up)) {
            QCoreApplication::postEvent(up, new QEvent(QEvent::LayoutRequest));
            return;
        }
    }
}

} // namespace

GroupWendoSlot::GroupWendoSlot(StateContainer& state, QString workspaceId, QString groupId, QString groupName,
                               QWidget* parent)
    : QWidget(parent), _state(&state), _workspaceId(std::move(workspaceId)), _groupId(std::move(groupId)),
      _groupName(std::move(groupName))
{
    setObjectName(QStringLiteral("group-wendo"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    GroupWendoNotifier& holder = state.read(groupWendoProvider({_groupId, _workspaceId}));
    _holder = &holder;
    listen(holder, this, [this](const CachedLinkedWork<GroupWendoInfo>&) { rebuild(); }, true);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuild(); });
}

GroupWendoSlot::~GroupWendoSlot() = default;

std::optional<GroupWendo> GroupWendoSlot::shownWendo() const
{
    if (_holder && _holder->state().data && _holder->state().data->wendo)
        return _holder->state().data->wendo;
    return _created;
}

QString GroupWendoSlot::subtitleText() const
{
    return _subtitle;
}

QString GroupWendoSlot::requestedName() const
{
    return _groupName + QStringLiteral("'s ") + QStringLiteral("Wendo");
}

void GroupWendoSlot::rebuild()
{
    discardLayoutItems(_column);
    _subtitle.clear();
    const std::optional<GroupWendo> wendo = shownWendo();
    const bool mayAdd = _holder && _holder->state().data && _holder->state().data->canAddWendo;
    _shown = wendo || _adding || mayAdd;
    if (!_shown) {
        updateGeometry();
        groupWendoSlotRelayout(this);
        return;
    }

    _column->addWidget(new SectionLabel(QStringLiteral("Wendo"), SectionLabelDensity::panel));
    auto* card = new AppCard;
    card->setPadding(QMargins(4, 4, 4, 4));
    _column->addWidget(card);

    if (!wendo && !_adding) {
        auto* addButton = new AppButton(QStringLiteral("Add a Wendo"));
        addButton->setObjectName(QStringLiteral("group-wendo-add"));
        addButton->setVariant(AppButtonVariant::ghost);
        addButton->setIcon(glyphs::kPlus);
        connect(addButton, &AppInteraction::tapped, this, [this] { add(); });
        card->setChild(addButton);
        updateGeometry();
        groupWendoSlotRelayout(this);
        return;
    }

    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // While the first one is being created there is no actor to colour by.
    if (wendo) {
        auto* avatar = new AssistantAvatar(32, wendo->actorId, std::nullopt);
        avatar->setObjectName(QStringLiteral("group-wendo-avatar"));
        line->addWidget(avatar);
        line->addSpacing(12);
    }

    auto* texts = new QWidget;
    auto* stack = new QVBoxLayout(texts);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const QString name = wendo ? wendo->name : _adding->name;
    auto* nameLabel = groupWendoText(name, 500, 14, currentTokens().ink(90), 1);
    nameLabel->setObjectName(QStringLiteral("group-wendo-name"));
    stack->addWidget(nameLabel);
    const bool failed = _adding && _adding->failure;
    if (failed)
        _subtitle = QStringLiteral("Couldn't add it. ") + *_adding->failure;
    else if (wendo && wendo->brief)
        _subtitle = *wendo->brief;
    else
        _subtitle = QStringLiteral("Works for ") + _groupName + QStringLiteral(" and reads what ") + _groupName +
                    QStringLiteral(" can open");
    auto* subtitle = groupWendoText(_subtitle, 400, 12,
                                    failed ? currentTokens().color(ColorRole::Error) : currentTokens().ink(40), 2);
    subtitle->setObjectName(QStringLiteral("group-wendo-subtitle"));
    stack->addWidget(subtitle);
    line->addWidget(texts, 1);

    QWidget* trailing = nullptr;
    if (_adding && !_adding->failure) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm);
        spinner->setColor(currentTokens().ink(40));
        spinner->setObjectName(QStringLiteral("group-wendo-adding"));
        trailing = spinner;
    } else if (failed) {
        auto* retry = new AppButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("group-wendo-retry"));
        retry->setVariant(AppButtonVariant::outline);
        retry->setSize(AppButtonSize::sm);
        connect(retry, &AppInteraction::tapped, this, [this] { add(); });
        trailing = retry;
    } else if (wendo && wendo->canConfigure) {
        auto* configure = new AppButton(QStringLiteral("Configure"));
        configure->setObjectName(QStringLiteral("group-wendo-configure"));
        configure->setVariant(AppButtonVariant::outline);
        configure->setSize(AppButtonSize::sm);
        const QString location = agentSettingsLocation(wendo->actorId);
        connect(configure, &AppInteraction::tapped, this, [this, location] { Q_EMIT openLocation(location); });
        trailing = configure;
    }
    if (trailing) {
        line->addSpacing(8);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    card->setChild(row);
    updateGeometry();
    groupWendoSlotRelayout(this);
}

void GroupWendoSlot::showAddingForPreview(std::optional<QString> failure)
{
    _adding = Adding{requestedName(), std::move(failure)};
    rebuild();
}

void GroupWendoSlot::add()
{
    if (_adding && !_adding->failure)
        return;
    const QString name = requestedName();
    _adding = Adding{name, std::nullopt};
    rebuild();
    spawn(runAdd(name), "assistant: add a group's Wendo");
}

QCoro::Task<void> GroupWendoSlot::runAdd(QString name)
{
    QPointer<GroupWendoSlot> self(this);
    QPointer<GroupWendoNotifier> holder = _holder;
    try {
        const ConfiguredAgentChange change = co_await addGroupWendo(*_state, name, _groupId);
        if (self) {
            GroupWendo made;
            made.actorId = change.agent.actorId;
            made.name = change.agent.name.isEmpty() ? name : change.agent.name;
            if (change.agent.brief.content && !change.agent.brief.content->isEmpty())
                made.brief = change.agent.brief.content;
            made.canConfigure = true;
            self->_adding.reset();
            self->_created = std::move(made);
            self->rebuild();
        }
        // The holder learns of it even when the slot has gone.
        if (holder && !holder->isDisposed())
            holder->refresh();
    } catch (const std::exception& error) {
        if (self) {
            self->_adding = Adding{name, groupWendoAddFailureText(error)};
            self->rebuild();
        }
    }
}

void installGroupWendoSlot(StateContainer& state)
{
    auto views = std::make_shared<GroupSideViews>();
    views->wendoSlot = [](StateContainer& at, QString workspaceId, QString groupId, QString groupName) -> QWidget* {
        return new GroupWendoSlot(at, std::move(workspaceId), std::move(groupId), std::move(groupName));
    };
    state.read(groupSideViewsProvider).setState(std::move(views));
}

} // namespace tolvik
