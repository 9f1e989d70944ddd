#include "screens/chat/composer/composer_audience_controls.h"

#include "providers/chat/composer/composer_audience_view.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/chat/composer/composer_audience_bar.h"
#include "widgets/chat/composer/composer_audience_picker.h"
#include "screens/chat/composer/message_input.h"

#include <QLayout>
#include <QTextEdit>

namespace tolvik {

ComposerAudienceBar::AddressLoader composerAddressLoader(RoomAudienceCalls mail)
{
    // The client is looked up for each resolution, as the signed-in account may have changed.
    return [mail](QString roomId, std::optional<QString> teamId) {
        return mail.sendAddresses(std::move(roomId), std::move(teamId));
    };
}

ComposerAudienceControls::ComposerAudienceControls(MessageInput& input, StateContainer& state,
                                                   std::optional<RoomAudienceCalls> mail)
    : QObject(&input), _input(input), _state(&state),
      _mail(mail ? mail->over(&state) : RoomAudienceCalls(&state))
{
    _picker = new ComposerAudiencePicker(input.belowFieldSlot());
    input.belowFieldSlot()->layout()->addWidget(_picker);
    _picker->hide();
    connect(_picker, &ComposerAudiencePicker::chosen, this, [this](const QString& roomId, ComposerAudience audience) {
        if (_state)
            _state->read(composerAudienceProvider(roomId)).setState(audience);
        refresh();
    });
    _error = new ComposerErrorLine(input.aboveFieldSlot());
    input.aboveFieldSlot()->layout()->addWidget(_error);
    _error->hide();

    MessageInputState& composer = input.state();
    connect(&composer, &MessageInputState::changed, this, &ComposerAudienceControls::refresh);
    connect(&composer, &MessageInputState::subjectReplaced, this, [this](const QString& subject) {
        if (_bar)
            _bar->setSubjectText(subject);
    });
    connect(&input, &MessageInput::focusChanged, this, &ComposerAudienceControls::refresh);
    auto again = [this](const auto&) { refresh(); };
    listen(state.read(selectedChatProvider), this, again);
    listen(state.read(chatParticipantsProvider), this, again);
    listen(state.read(chatViewerIdProvider), this, again);
    refresh();
}

ComposerAudienceControls::~ComposerAudienceControls() = default;

ComposerAudienceBar* ComposerAudienceControls::bar() const
{
    return _bar;
}

void ComposerAudienceControls::setPrivateReply(bool privateReply)
{
    if (privateReply == _privateReply)
        return;
    _privateReply = privateReply;
    refresh();
}

void ComposerAudienceControls::setPrivateComposeAllowed(bool allowed)
{
    if (allowed == _privateComposeAllowed)
        return;
    _privateComposeAllowed = allowed;
    refresh();
}

void ComposerAudienceControls::setSearchedOwnAgentIds(QSet<QString> ids)
{
    _searchedOwnAgentIds = std::move(ids);
    refresh();
}

void ComposerAudienceControls::watchPick(const QString& roomId)
{
    if (!_state || (_pickWatch && _watchedPick == roomId))
        return;
    _watchedPick = roomId;
    _pickWatch = std::make_unique<QObject>();
    listen(_state->read(composerAudienceProvider(roomId)), _pickWatch.get(), [this](const auto&) { refresh(); });
}

void ComposerAudienceControls::refresh()
{
    // The state's own change signal comes back here while it takes what this decided.
    if (_refreshing || !_state)
        return;
    _refreshing = true;
    MessageInputState& composer = _input.state();
    const ComposerAudienceFacts facts = readComposerAudienceFacts(*_state);
    ComposerAudienceInputs inputs;
    inputs.isPrivateReply = _privateReply;
    inputs.privateComposeAllowed = _privateComposeAllowed;
    inputs.composerFocused = _input.field()->hasFocus();
    inputs.seatMentions = composer.mentions().seatMentions();
    inputs.text = composer.text();
    inputs.searchedOwnAgentIds = _searchedOwnAgentIds;
    inputs.startingThread = composer.sends().threadSource().has_value();
    _view = composerAudienceViewFor(facts, inputs);
    if (facts.room)
        watchPick(facts.room->id);

    const bool external = composerExternalAudienceActive(_view);
    composer.external().setExternalAudience(external, composer.external().externalSourceHasFile(),
                                            composer.external().externalSourceHasMailAttachments());
    composer.sends().setAudienceRouting(composerEmbedSendAudience(_view), composerPrivateRecipients(_view, facts.viewerId),
                                composerTypingAudience(_view));
    _input.setAudiencePrivate(_view && _view->effective == ComposerAudience::private_);

    const bool enabled = !composer.sends().sendingExternal();
    const bool showsPicker = _view && _view->bar.visible;
    if (showsPicker) {
        ComposerAudiencePicker::Inputs picker;
        picker.roomId = _view->roomId;
        picker.effective = _view->effective;
        picker.offered = _view->bar.options;
        picker.roomDefault = _view->defaultAudience;
        picker.privateNames = _view->privateNames();
        picker.embedNames = _view->embedNames;
        picker.enabled = enabled;
        _picker->setInputs(picker);
    }
    _picker->setVisible(showsPicker);

    // Without the picker the bar still stands, hidden, once there is something
    // to send: the address is resolved before the user sends.
    const bool hasSomething = composer.hasContent() || composer.external().externalSourceHasFile();
    const bool stands = _view && (showsPicker || (external && hasSomething));
    const bool alive = stands && _view->effective == ComposerAudience::external && !_view->embedNames;
    if (!alive && _bar) {
        _bar->hide();
        _bar->deleteLater();
        _bar = nullptr;
    }
    if (alive) {
        if (!_bar) {
            _bar = new ComposerAudienceBar(composerAddressLoader(_mail), _input.aboveFieldSlot());
            _input.aboveFieldSlot()->layout()->removeWidget(_error);
            _input.aboveFieldSlot()->layout()->addWidget(_bar);
            _input.aboveFieldSlot()->layout()->addWidget(_error);
            _bar->setSubjectText(composer.external().subject());
            QPointer<MessageInputState> target(&composer);
            connect(_bar, &ComposerAudienceBar::fromChanged, &composer,
                    [target](std::optional<FromAddressOutcome> outcome, std::optional<QString> id) {
                        if (target)
                            target->external().setExternalFrom(outcome, std::move(id));
                    });
            connect(_bar, &ComposerAudienceBar::subjectEdited, &composer,
                    [target = &composer](const QString& subject) { target->external().setSubject(subject); });
        }
        ComposerAudienceBar::Inputs bar;
        bar.roomId = _view->roomId;
        if (facts.room && facts.room->isPending)
            bar.teamId = facts.room->teamId;
        bar.effective = _view->effective;
        bar.embedNames = _view->embedNames;
        if (facts.room && facts.room->mailSubject && !facts.room->mailSubject->isEmpty())
            bar.mailSubject = facts.room->mailSubject;
        bar.mailAttachmentsBlocked = composer.external().externalSourceHasMailAttachments();
        bar.enabled = enabled;
        _bar->setInputs(bar);
        _bar->setVisible(showsPicker);
    }

    _error->setText(composer.external().externalError().value_or(QString()));
    _error->setVisible(composer.external().externalError().has_value());
    _input.refreshSlots();
    _refreshing = false;
}

} // namespace tolvik
