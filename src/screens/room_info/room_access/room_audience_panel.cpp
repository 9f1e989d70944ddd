#include "screens/room_info/room_access/room_audience_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/room_audience_permissions.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/mail/mail_audience_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "models/mail/room_audience.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_ui.h"
#include "screens/room_info/room_access/room_access_card.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/mail/also_email_toggle.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

constexpr char32_t kAudiencePanelMailGlyph = 0xE10F;   // mail
constexpr char32_t kAudiencePanelAgentGlyph = 0xE1BB;  // bot
constexpr char32_t kAudiencePanelPersonGlyph = 0xE19F; // user

QWidget* audiencePanelNote(const QString& text, const QString& key, QWidget* parent)
{
    auto* note = accessInkText(text, 10, 400, InkStep::ink40, parent, 4);
    note->setObjectName(key);
    return note;
}

QWidget* audiencePanelIconLine(char32_t glyph, const QString& text, double size, int indent, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new GlyphLabel(glyph, size, [] { return currentTokens().ink(InkStep::ink50); }, line), 0,
                   Qt::AlignVCenter);
    row->addWidget(accessInkText(text, size, 400, InkStep::ink70, line), 1, Qt::AlignVCenter);
    return line;
}

QString audiencePanelMakingKey(const QString& userId)
{
    return QStringLiteral("internal:") + userId;
}

QString audiencePanelMadeInternalText(const QString& name, bool done)
{
    if (done)
        return name + QStringLiteral(" is now an internal member.");
    return QStringLiteral("Couldn't make ") + name + QStringLiteral(" internal");
}

// The confirmation of making a guest internal: answers the history box's value.
PanelBuilder audiencePanelPromotionBuilder(const QString& name, bool mayAdminister)
{
    return [name, mayAdminister](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(AdaptivePanel::messageText(
            name + QStringLiteral(" keeps the external thread they already see, and from now on sees this room's "
                                  "internal messages too.")));
        auto checked = std::make_shared<bool>(false);
        auto shown = std::make_shared<QPointer<AlsoEmailToggle>>();
        auto* toggle = new AlsoEmailToggle(
            false,
            [checked, shown](bool on) {
                *checked = on;
                if (*shown)
                    (*shown)->setValue(on);
            },
            mayAdminister ? QStringLiteral("They will be able to read every internal message this room has ever held.")
                          : QStringLiteral("Only a room admin can open this room's earlier internal discussion."),
            AlsoEmailToggle::captionLabel(QStringLiteral("Also share the internal discussion from before now")), body);
        *shown = toggle;
        toggle->setObjectName(QStringLiteral("make-internal-share-history"));
        toggle->setEnabled(mayAdminister);
        column->addWidget(toggle);

        QuietConfirmActions actions = buildQuietConfirmActions(false, QStringLiteral("Make internal"), false);
        QObject::connect(actions.cancel, &AppInteraction::tapped, actions.cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(actions.confirm, &AppInteraction::tapped, actions.confirm, [guard, checked] {
            if (guard && !guard->isFinished())
                guard->close(*checked);
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Make ") + name + QStringLiteral(" internal?")),
                                        body, {actions.cancel, actions.confirm}, 360, 0, false, true);
        panel->setObjectName(QStringLiteral("make-internal-confirm"));
        return panel;
    };
}

} // namespace

RoomAudiencePanel::RoomAudiencePanel(StateContainer& state, Config config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("room-audience-panel"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _audience = mail().cached(_config.viewerId, _config.roomId);
    if (_config.teamId)
        listen(state.read(teamMembersProvider(*_config.teamId)), this,
               [this](const TeamLoadState<QList<TeamMember>>&) { render(); });
    if (_audience) {
        // The host learns of the cached audience after the first frame.
        QPointer<RoomAudiencePanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_audience && self->_config.onAudience)
                self->_config.onAudience(*self->_audience);
        });
    }
    render();
    spawn(refresh(), "room audience load");
}

RoomAudiencePanel::~RoomAudiencePanel() = default;

RoomAudienceCalls RoomAudiencePanel::mail() const
{
    return _config.mail ? _config.mail->over(_state.data()) : RoomAudienceCalls(_state.data());
}

QCoro::Task<void> RoomAudiencePanel::refresh()
{
    _loading = true;
    render();
    QPointer<RoomAudiencePanel> self(this);
    const QString viewerId = _config.viewerId;
    const QString roomId = _config.roomId;
    std::optional<RoomAudience> loaded;
    try {
        loaded = co_await mail().load(viewerId, roomId);
    } catch (...) {
        loaded.reset(); // the panel keeps what it shows and marks it stale
    }
    if (!self)
        co_return;
    if (loaded) {
        self->_audience = loaded;
        self->_stale = false;
        if (self->_config.onAudience)
            self->_config.onAudience(*loaded);
    } else {
        self->_stale = true;
    }
    if (!self)
        co_return;
    self->_loading = false;
    self->render();
}

bool RoomAudiencePanel::canMakeInternal(const AudienceMember& member) const
{
    std::optional<QHash<QString, TeamMemberRole>> roles;
    if (!_config.teamId) {
        roles = QHash<QString, TeamMemberRole>{};
    } else if (_state) {
        const auto& members = _state->read(teamMembersProvider(*_config.teamId)).state();
        if (members.value && !members.isLoading && !members.error) {
            roles = QHash<QString, TeamMemberRole>{};
            for (const TeamMember& one : *members.value)
                roles->insert(one.userId, one.role);
        }
    }
    return canPromoteToInternal(member.isBot, roles, _config.teamId,
                                member.userId.isEmpty() ? QString() : member.userId);
}

QCoro::Task<void> RoomAudiencePanel::makeInternal(AudienceMember member)
{
    const bool administers = _audience && _audience->canAdminister;
    QPointer<RoomAudiencePanel> self(this);
    std::optional<bool> share;
    if (_config.confirm)
        share = co_await _config.confirm(member, administers);
    else
        share = co_await confirmInternalPromotion(this, member, administers);
    if (!share || !self)
        co_return;
    self->_makingInternal = audiencePanelMakingKey(member.userId);
    self->render();
    const QString roomId = self->_config.roomId;
    // Only an administering viewer may open the earlier internal discussion.
    const bool shareHistory = *share && administers;
    bool done = false;
    try {
        const QStringList ids{member.userId};
        co_await self->mail().addInternalMembers(roomId, ids, std::nullopt, shareHistory);
        done = true;
    } catch (...) {
        done = false; // told below when the panel is still shown
    }
    if (!self)
        co_return;
    if (SnackBarHost* host = SnackBarHost::forWidget(self))
        host->show(SnackBarRequest{audiencePanelMadeInternalText(member.displayName, done), QString(), {}});
    if (done)
        co_await self->refresh();
    if (!self)
        co_return;
    self->_makingInternal.reset();
    self->render();
}

void RoomAudiencePanel::render()
{
    if (!_audience) {
        _card = nullptr;
        if (_body) {
            _outer->removeWidget(_body);
            _body->hide();
            _body->deleteLater();
        }
        _body = new QWidget(this);
        auto* column = new QVBoxLayout(_body);
        column->setContentsMargins(0, 0, 0, 0);
        if (_loading) {
            auto* spinner = new AppSpinner(AppSpinnerSize::sm, _body);
            spinner->setObjectName(QStringLiteral("room-audience-loading"));
            spinner->setFixedSize(18, 18);
            column->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            auto* failed = accessInkText(QStringLiteral("Can't load the audience right now."), 12, 400, InkStep::ink40,
                                         _body);
            failed->setObjectName(QStringLiteral("room-audience-failed"));
            column->addWidget(failed);
        }
        _outer->addWidget(_body);
        return;
    }

    RoomAccessCardConfig card;
    card.room = _config.room;
    card.viewerId = _config.viewerId;
    card.audience = *_audience;
    QPointer<RoomAudiencePanel> self(this);
    card.canMakeInternal = [self](const AudienceMember& member) { return self && self->canMakeInternal(member); };
    card.onMakeInternal = [self](const AudienceMember& member) {
        if (self)
            spawn(self->makeInternal(member), "room audience make internal");
    };
    card.makingInternalId = _makingInternal;
    card.onRefresh = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->refresh();
    };
    card.openRoom = _config.openRoom;
    card.closePanel = _config.closePanel;
    card.mail = _config.mail;

    // The card keeps its own state (found people, switches) across reloads.
    if (_card) {
        _card->setConfig(std::move(card));
        if (_body && _body->layout()) {
            auto* column = static_cast<QVBoxLayout*>(_body->layout());
            while (column->count() > 1) {
                QLayoutItem* item = column->takeAt(1);
                if (QWidget* widget = item->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete item;
            }
            renderAddresses(column);
        }
        return;
    }
    if (_body) {
        _outer->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!_state)
        return;
    _card = new RoomAccessCard(*_state, std::move(card), _body);
    column->addWidget(_card);
    renderAddresses(column);
    _outer->addWidget(_body);
}

void RoomAudiencePanel::renderAddresses(QVBoxLayout* column)
{
    if (!_audience || _config.room.type == ChatRoomType::embed)
        return;
    auto* box = new QWidget(_body);
    box->setObjectName(QStringLiteral("room-audience-email"));
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(4, 8, 4, 0);
    lines->setSpacing(6);
    lines->addWidget(new SectionLabel(QStringLiteral("External email"), SectionLabelDensity::panel,
                                      currentTokens().ink(InkStep::ink40), box));
    if (_stale) {
        auto* stale = accessText(
            QStringLiteral("Showing the last known audience."), 11, 400,
            [] { return ThemeController::instance().theme().colorScheme.outline; }, box);
        stale->setObjectName(QStringLiteral("room-audience-stale"));
        lines->addWidget(stale);
    }
    QList<AudienceAddress> sendable;
    for (const AudienceAddress& address : _audience->addresses) {
        if (address.canSend)
            sendable.append(address);
    }
    if (!sendable.isEmpty()) {
        lines->addWidget(audiencePanelNote(QStringLiteral("Addresses you can send this conversation's mail from. "
                                                          "Someone else in this room may see a different list."),
                                           QStringLiteral("room-audience-note"), box));
        for (const AudienceAddress& address : sendable) {
            auto* entry = audiencePanelIconLine(kAudiencePanelMailGlyph, address.address, 12, 0, box);
            entry->setObjectName(QStringLiteral("room-audience-address"));
            lines->addWidget(entry);
            for (const AddressManager& manager : address.managers)
                lines->addWidget(audiencePanelIconLine(manager.isAgent() ? kAudiencePanelAgentGlyph
                                                                         : kAudiencePanelPersonGlyph,
                                                       manager.displayName, 11, 20, box));
        }
    } else if (!_audience->addresses.isEmpty()) {
        lines->addWidget(audiencePanelNote(QStringLiteral("You can't send from the addresses this conversation is on. "
                                                          "Send externally lists the ones you can."),
                                           QStringLiteral("room-audience-note"), box));
    } else {
        lines->addWidget(audiencePanelNote(QStringLiteral("This conversation is on no address yet. Send externally "
                                                          "lists the addresses you can send from here."),
                                           QStringLiteral("room-audience-note"), box));
    }
    column->addWidget(box);
}

QCoro::Task<std::optional<bool>> confirmInternalPromotion(QWidget* context, AudienceMember member, bool mayAdminister)
{
    PanelBuilder builder = audiencePanelPromotionBuilder(member.displayName, mayAdminister);
    co_return co_await showAdaptivePanel<bool>(context, std::move(builder));
}

} // namespace tolvik
