#include "screens/room_info/ways_in/ways_in_section.h"

#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "screens/room_info/ways_in/intake_address_row.h"
#include "screens/room_info/ways_in/slack_channel_row.h"
#include "screens/room_info/ways_in/source_rows.h"
#include "widgets/ways_in/ways_in_row.h"
#include "screens/room_info/ways_in/github_route_row.h"
#include "widgets/display/collapsible_section.h"
#include "screens/room_info/room_access/room_updates_default_switch.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace ways_in_section_detail {

QFont smallFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

bool allowed(StateContainer& state, AppFeature feature)
{
    return state.read(featurePolicyDecisionProvider(feature)).state().available;
}

QList<QPair<QString, int>> kindsOf(const QList<EventSource>& sources)
{
    QList<QPair<QString, int>> kinds;
    for (const EventSource& source : sources)
        kinds.append({source.id, int(sourceKind(source))});
    return kinds;
}

} // namespace ways_in_section_detail

QString waysInFormTitle(const QString& roomName)
{
    const QString trimmed = roomName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Form") : trimmed + QStringLiteral(" form");
}

std::optional<EventSource> waysInGitHubSource(const QList<EventSource>& sources)
{
    std::optional<EventSource> chosen;
    for (const EventSource& source : sources) {
        if (source.slug != QLatin1String("github"))
            continue;
        if (!chosen || source.accepting)
            chosen = source;
    }
    return chosen;
}

WaysInBody::WaysInBody(StateContainer& state, QString roomId, QString roomName, std::optional<QString> teamId,
                       bool isAdmin, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _roomName(std::move(roomName)),
      _teamId(std::move(teamId)), _isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("waysInBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(2);
    column->addLayout(_rowsColumn);

    RoomWaysInNotifier& holder = state.read(roomWaysInProvider(_roomId));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    QPointer<RoomWaysInNotifier> target(&holder);
    _newForm = new AppButton(QStringLiteral("Form"), this);
    _newForm->setObjectName(QStringLiteral("waysInNewForm"));
    _newHook = new AppButton(QStringLiteral("Webhook"), this);
    _newHook->setObjectName(QStringLiteral("waysInNewHook"));
    for (AppButton* button : {_newForm, _newHook}) {
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        button->setIcon(glyphs::kPlus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    connect(_newForm, &AppInteraction::tapped, this, [this, target] {
        if (target && !target->state().isBusy(kWaysInNewForm))
            spawn(target->createForm(formTitle()), "ways in new form");
    });
    connect(_newHook, &AppInteraction::tapped, this, [target] {
        if (target && !target->state().isBusy(kWaysInNewHook))
            spawn(target->createWebhook(), "ways in new webhook");
    });
    column->addLayout(buttons);

    _creationError = new ThemedLabel(QString(), ways_in_section_detail::smallFont,
                                     [] { return currentTokens().color(ColorRole::Error); }, this);
    _creationError->setObjectName(QStringLiteral("waysInCreationError"));
    _creationError->setTextFormat(Qt::PlainText);
    _creationError->setWordWrap(true);
    _creationError->hide();
    column->addWidget(_creationError);

    _refresh = new AppButton(QStringLiteral("Could not refresh. Try again"), this);
    _refresh->setObjectName(QStringLiteral("waysInRefresh"));
    _refresh->setVariant(AppButtonVariant::link);
    _refresh->setSize(AppButtonSize::xs);
    _refresh->hide();
    connect(_refresh, &AppInteraction::tapped, this, [target] {
        if (target)
            spawn(target->refreshWaysIn(), "ways in refresh");
    });
    auto* refreshLine = new QHBoxLayout;
    refreshLine->addWidget(_refresh);
    refreshLine->addStretch(1);
    column->addLayout(refreshLine);

    _intake = new IntakeAddressRow(state, _roomId, _teamId, _isAdmin);
    _slack = new SlackChannelRow(state, _roomId, state.read(signedInUserIdProvider).state().value_or(QString()));
    _showGitHub = _teamId && !state.read(isWorkspaceGuestProvider(*_teamId)).state();

    listen(holder, this, [this](const RoomWaysInState&) { render(); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)), this,
           [this](const auto&) { render(); });
    if (_teamId) {
        listen(state.read(isWorkspaceGuestProvider(*_teamId)), this, [this](bool guest) {
            _showGitHub = !guest;
            _builtKinds.clear();
            rebuildRows();
        });
    }
    rebuildRows();
    render();
}

QList<QWidget*> WaysInBody::sourceRows() const
{
    QList<QWidget*> rows;
    for (const QPointer<QWidget>& row : _sourceRows)
        if (row)
            rows.append(row);
    return rows;
}

bool WaysInBody::showsUpdatesDefault() const
{
    if (!_state || !_isAdmin || !ways_in_section_detail::allowed(*_state, AppFeature::chatInboxUpdates))
        return false;
    const std::optional<QList<EventSource>>& sources = _state->read(roomWaysInProvider(_roomId)).state().sources;
    if (!sources)
        return false;
    for (const EventSource& source : *sources)
        if (sourceKind(source) != SourceKind::github)
            return true;
    return false;
}

void WaysInBody::rebuildRows()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const RoomWaysInState& s = state.read(roomWaysInProvider(_roomId)).state();
    const QList<EventSource> sources = s.sources.value_or(QList<EventSource>());
    _builtKinds = ways_in_section_detail::kindsOf(sources);
    _builtUpdatesDefault = showsUpdatesDefault();

    // The lasting rows leave the layout and come back in their places.
    for (QWidget* lasting : {static_cast<QWidget*>(_intake), static_cast<QWidget*>(_slack)})
        _rowsColumn->removeWidget(lasting);
    for (const auto& [divider, row] : std::as_const(_dividedRows)) {
        if (divider) {
            divider->hide();
            divider->deleteLater();
        }
        if (row != _intake && row != _slack && row) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    _dividedRows.clear();
    _sourceRows.clear();
    _gitHub = nullptr;
    _updatesDefault = nullptr;

    auto place = [this](QWidget* row) {
        QWidget* divider = nullptr;
        if (!_dividedRows.isEmpty()) {
            divider = new AppSeparator(Qt::Horizontal, std::nullopt, this);
            _rowsColumn->addWidget(divider);
        }
        _rowsColumn->addWidget(row);
        row->setParent(this);
        _dividedRows.append(qMakePair(divider, row));
    };
    place(_intake);
    _intake->show();
    const QString title = formTitle();
    for (const EventSource& source : sources) {
        QWidget* row = nullptr;
        switch (sourceKind(source)) {
        case SourceKind::github:
            continue;
        case SourceKind::webhook:
            row = new WebhookSourceRow(state, _roomId, source);
            break;
        case SourceKind::form:
            row = new FormSourceRow(state, _roomId, source, title);
            break;
        }
        place(row);
        row->show();
        _sourceRows.append(row);
    }
    if (_showGitHub && _teamId) {
        _gitHub = new GitHubRouteRow(state, _roomId, *_teamId, waysInGitHubSource(sources));
        place(_gitHub);
        _gitHub->show();
    }
    place(_slack);
    if (_builtUpdatesDefault) {
        _updatesDefault = new RoomUpdatesDefaultSwitch(state, _roomId);
        place(_updatesDefault);
    }
    updateDividers();
}

void WaysInBody::render()
{
    if (!_state)
        return;
    const RoomWaysInState& s = _state->read(roomWaysInProvider(_roomId)).state();
    const QList<EventSource> sources = s.sources.value_or(QList<EventSource>());
    if (ways_in_section_detail::kindsOf(sources) != _builtKinds || showsUpdatesDefault() != _builtUpdatesDefault) {
        rebuildRows();
    } else {
        // Same rows: each takes its source's new value.
        int index = 0;
        for (const EventSource& source : sources) {
            if (sourceKind(source) == SourceKind::github)
                continue;
            QWidget* row = _sourceRows.value(index++);
            if (auto* hook = dynamic_cast<WebhookSourceRow*>(row))
                hook->setSource(source);
            else if (auto* form = dynamic_cast<FormSourceRow*>(row))
                form->setSource(source, formTitle());
        }
        if (_gitHub)
            _gitHub->setSource(waysInGitHubSource(sources));
    }
    const bool formBusy = s.isBusy(kWaysInNewForm);
    const bool hookBusy = s.isBusy(kWaysInNewHook);
    _newForm->setLoading(formBusy);
    _newForm->setInteractionEnabled(!formBusy);
    _newHook->setLoading(hookBusy);
    _newHook->setInteractionEnabled(!hookBusy);
    const QString error = s.errors.contains(kWaysInNewForm) ? s.errors.value(kWaysInNewForm)
                                                             : s.errors.value(kWaysInNewHook);
    _creationError->setText(error);
    _creationError->setVisible(!error.isEmpty());
    _refresh->setVisible(s.loadFailed);
}

void WaysInBody::updateDividers()
{
    bool shownBefore = false;
    for (const auto& [divider, row] : std::as_const(_dividedRows)) {
        const bool rowShown = row && !row->isHidden();
        if (divider)
            divider->setVisible(rowShown && shownBefore);
        shownBefore = shownBefore || rowShown;
    }
}

bool WaysInBody::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A row that hides itself (the Slack row, the updates default) takes its divider along.
    if (event->type() == QEvent::LayoutRequest)
        updateDividers();
    return handled;
}

WaysInSection::WaysInSection(StateContainer& state, QString roomId, QString roomName, std::optional<QString> teamId,
                             bool isAdmin, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _roomName(std::move(roomName)),
      _teamId(std::move(teamId)), _isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("waysInSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _holder = new QWidget;
    _holderColumn = new QVBoxLayout(_holder);
    _holderColumn->setContentsMargins(0, 0, 0, 0);
    _section = new CollapsibleSection(QStringLiteral("Ways in"), std::nullopt, false, _holder, new AlphaTag(true), this);
    column->addWidget(_section);
    connect(_section, &CollapsibleSection::openChanged, this, [this](bool open) { openChanged(open); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)), this, [this](const auto&) { render(); });
    render();
}

WaysInSection::WaysInSection(StateContainer& state, const ChatRoom& room, QWidget* parent)
    : WaysInSection(state, room.id, room.name.value_or(QString()), room.teamId,
                    ChatRoomExtensions::isUserAdmin(room, state.read(signedInUserIdProvider).state().value_or(QString())),
                    parent)
{
}

void WaysInSection::setOpen(bool open)
{
    _section->setOpen(open);
}

void WaysInSection::render()
{
    const bool allowed = _state && ways_in_section_detail::allowed(*_state, AppFeature::phase3Work);
    _section->setVisible(allowed);
    if (!allowed && _section->isOpen())
        _section->setOpen(false);
}

void WaysInSection::openChanged(bool open)
{
    if (!open) {
        // Closing forgets the body, the room's state with it and so every revealed URL.
        // Deleted at once: nothing inside the body asked for the closing.
        delete _body.data();
        _body = nullptr;
        return;
    }
    if (_body || !_state)
        return;
    _body = new WaysInBody(*_state, _roomId, _roomName, _teamId, _isAdmin, _holder);
    _holderColumn->addWidget(_body);
    _body->show();
}

} // namespace tolvik
