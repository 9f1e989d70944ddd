#include "screens/chat/chat_detail_screen.h"

#include "core/chat/pending_room_ids.h"
#include "providers/session/account_session_provider.h"
#include "screens/chat/views/room/agent_mode_tier_chip.h"
#include "screens/chat/after_next_paint.h"
#include "screens/chat/room_area_frames.h"
#include "screens/chat/room_composer_area.h"
#include "screens/chat/room_drop_area.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/lay_out_hidden.h"

#include <QBoxLayout>

#include "core/chat/chat_scoping.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agent_turns/agent_activity_clock.h"
#include "models/agent_turns/agent_row_filters.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/messages/message_placements.h"
#include "models/chat/rooms/pending_rooms.h"
#include "models/chat/rooms/room_posting.h"
#include "core/chat/pending_room_ids.h"
#include "providers/chat/rooms/call_notifier.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/composer/message_input_binding.h"
#include "providers/chat/composer/room_attach_sources.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/agents/agent_stops.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/views/room/agent_budget_strip.h"
#include "screens/chat/room_selection.h"
#include "widgets/chat/composer/composer_stop_button.h"
#include "screens/chat/composer/message_input.h"
#include "providers/chat/rooms/room_calls.h"
#include "widgets/chat/room_chrome/calling_banner.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "screens/chat/composer/composer_audience_controls.h"
#include "screens/chat/views/room/create_poll_screen.h"
#include "screens/chat/composer/composer_mentions.h"
#include "screens/chat/composer/message_input.h"
#include "screens/chat/chat_file_documents_wiring.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/room_media_viewer.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/message_bubble_wiring.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <QLabel>
#include <QLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace chat_detail_mode_chip {

// The assistant room's composer carries the AI mode chip at the end of the
// row under its field; drafts and other rooms do not.
void chatDetailShowModeChip(StateContainer& state, MessageInput* input, const ChatRoom& room)
{
    QWidget* slot = input->belowFieldSlot();
    AgentModeTierChip* chip = slot->findChild<AgentModeTierChip*>();
    const bool wanted = room.type == ChatRoomType::assistant && !room.isPending && !isPendingRoomId(room.id);
    if (!wanted) {
        if (chip) {
            chip->hide();
            chip->deleteLater();
            input->refreshSlots();
        }
        return;
    }
    if (chip)
        return;
    auto* row = qobject_cast<QBoxLayout*>(slot->layout());
    if (!row)
        return;
    chip = new AgentModeTierChip(state, slot);
    row->addWidget(chip, 0, Qt::AlignRight | Qt::AlignVCenter);
    chip->show();
    input->refreshSlots();
}

} // namespace chat_detail_mode_chip

using chat_detail_mode_chip::chatDetailShowModeChip;


namespace {

QLabel* chatDetailCentredText(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

// The send of one composer text: handed to the node source while the screen
// lives; once it is gone, a text whose author was signed out meanwhile is kept
// for that author and nothing goes out under the account now signed in.
QCoro::Task<void> chatDetailRunSend(QPointer<ChatDetailScreen> screen, std::shared_ptr<ChatNodeSource> source,
                                    QPointer<ChatNotifier> holder, QString roomId, QString text, MessageType type,
                                    NodeSend values)
{
    std::optional<SendOrigin> origin;
    if (holder) {
        values.authorId = holder->signedInUserId();
        if (values.authorId)
            origin = holder->actions().sends().originIn(roomId, values.authorId);
        values.origin = origin;
    }
    if (screen && source) {
        co_await source->send(std::move(text), type, std::move(values));
        co_return;
    }
    if (!origin || !holder || holder->signedInUserId() == values.authorId)
        co_return;
    RoomKeepOptions keep;
    keep.audience = values.audience;
    keep.fileUrl = values.fileUrl;
    keep.localFilePath = values.localFilePath;
    keep.mentions = values.mentions;
    keep.privateTo = values.privateTo;
    keep.replyToId = values.replyToId;
    keep.shareUnreadable = values.shareUnreadable;
    co_await holder->actions().sends().keepWritten(*origin, std::move(text), type, std::move(keep));
}

} // namespace

QString chatNoRoomTitle()
{
    return QStringLiteral("Pick a conversation");
}

QString chatNoRoomMessage()
{
    return QStringLiteral("Choose one from the list, or start a new chat.");
}

ChatDetailScreen::ChatDetailScreen(StateContainer& state, ChatDetailEnv env, QWidget* parent)
    : QWidget(parent), _state(state), _stateAlive(&state), _env(std::move(env))
    , _unread(std::make_unique<RoomUnreadJumps>(RoomUnreadJumps::Screen{
          *this, state, _env, _source, [this] { return currentRoomRows(); },
          [this] { return _area->currentWidget() == _list; }, [this] { draw(); }, [this] { redrawLater(); },
          [this](const QString& text, int ms) { showNotice(text, ms); }}))
    , _headerArea(std::make_unique<RoomHeaderArea>(RoomHeaderArea::Screen{
          *this, state, _env, _shown, _drawing, _holdingFrame, _headerHeld,
          [this](const QString& text, int ms) { showNotice(text, ms); }}))
    , _menus(std::make_unique<RoomMessageMenus>(
          RoomMessageMenus::Screen{*this, state, _env, _areaRows.roomRows, [this] { draw(); }})), _composerArea(std::make_unique<RoomComposerArea>(*this, state, _env))
    , _dropArea(std::make_unique<RoomDropArea>(*this, state))
{
    setObjectName(QStringLiteral("chatDetailScreen"));
    // The window's account's, read at each call; signed out the screen tells and asks no one.
    if (!_env.reportViewedRoom) {
        _env.reportViewedRoom = [state = QPointer<StateContainer>(&state)](const std::optional<QString>& roomId) {
            if (state)
                state->read(chatAccountCallsProvider).reportViewedRoom(roomId);
        };
    }
    if (!_env.lastReadMessageId) {
        _env.lastReadMessageId
            = [state = QPointer<StateContainer>(&state)](QString roomId) -> QCoro::Task<std::optional<QString>> {
            if (!state)
                co_return std::nullopt;
            co_return co_await state->read(chatAccountCallsProvider).lastReadMessageId(std::move(roomId));
        };
    }
    _source = _state.read(chatNodeSourceProvider).state();
    _primary = _source && _source->isPrimary();

    auto* canvas = new ChatCanvas;
    _body = new QWidget(canvas);
    auto* canvasColumn = new QVBoxLayout(canvas);
    canvasColumn->setContentsMargins(0, 0, 0, 0);
    canvasColumn->addWidget(_body);
    // With no room the pane says what goes there, centred as the other empty panes are.
    _noRoom = new QWidget(canvas);
    _noRoom->setObjectName(QStringLiteral("chatNoRoomBox"));
    auto* noRoomColumn = new QVBoxLayout(_noRoom);
    noRoomColumn->setContentsMargins(0, 0, 0, 0);
    noRoomColumn->addStretch(1);
    auto* noRoom = new AppEmptyState(chatNoRoomTitle(), AppEmptyStateVariant::panel, _noRoom);
    noRoom->setObjectName(QStringLiteral("chatNoRoomState"));
    noRoom->setMessage(chatNoRoomMessage());
    noRoomColumn->addWidget(noRoom);
    noRoomColumn->addStretch(1);
    canvasColumn->addWidget(_noRoom);
    _noRoom->hide();
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(_headerArea->buildCallingBanner(_body));
    column->addWidget(_headerArea->buildHeader(_body));
    _menus->buildSelection(_source);
    column->addWidget(_headerArea->buildPinnedViews(_body));
    auto* areaHost = new QWidget(_body);
    _area = new QStackedLayout(areaHost);
    _area->setContentsMargins(0, 0, 0, 0);
    _frames = std::make_unique<RoomAreaFrames>(RoomAreaFrames::Screen{
        *this, _state, _body, _area, [this] { redrawLater(); },
        [this](const ChatRoom& room) { return heldAnchorOf(room); }});
    _list = new MessageListView(_state, areaHost);
    _list->bubbleContext().media = chatMediaServicesOf(_state);
    RoomMediaSetup media = hasChatHolder() ? roomMediaSetupFor(_state) : RoomMediaSetup{};
    _menus->wireMediaMessageActions(media);
    installRoomMediaViewer(*_list, std::move(media));
    installChatFileDocuments(*_list, _state);
    installChatLinkRouting(*_list, _state, _primary);
    _area->addWidget(_list);
    if (hasChatHolder()) {
        wireAgentReplies(_list->bubbleContext(), _state);
        wireMediaCalls(_list->bubbleContext(), _state);
        wireMessageEdits(_list->bubbleContext(), _state);
    }
    // A pending thread's failed first reply is sent again through its node.
    if (_source && _source->retryFirstReply())
        _list->setFirstReplyRetry(_source->retryFirstReply());

    _errorState = new QWidget(areaHost);
    _errorState->setObjectName(QStringLiteral("messageAreaError"));
    auto* errorColumn = new QVBoxLayout(_errorState);
    errorColumn->addStretch(1);
    errorColumn->addWidget(chatDetailCentredText(QString(), QStringLiteral("messageAreaErrorText"), _errorState));
    auto* retry = new AppButton(QStringLiteral("Retry"), _errorState);
    retry->setObjectName(QStringLiteral("messageAreaRetry"));
    retry->setVariant(AppButtonVariant::outline);
    connect(retry, &AppInteraction::tapped, this, [this] {
        if (_source)
            spawn(_source->refresh(), "room refresh");
    });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    _area->addWidget(_errorState);

    _emptyText = chatDetailCentredText(QStringLiteral("No messages yet. Start the conversation!"),
                                       QStringLiteral("messageAreaEmpty"), areaHost);
    _area->addWidget(_emptyText);
    _skeleton = makeMessageListSkeleton(areaHost);
    _area->addWidget(_skeleton);
    column->addWidget(areaHost, 1);
    column->addLayout(_headerArea->buildDocNoticesHome());
    _unread->buildJumpButtons(areaHost);

    QPointer<ChatDetailScreen> self(this);
    _composerArea->buildReplyTarget();
    MessageInputState::Deps composerDeps = _env.composerDeps ? *_env.composerDeps : messageInputDepsFor(_state);
    _composerArea->completeComposerDeps(composerDeps);
    _composer = makeRoomComposer(_composerArea->composerCallbacks(), std::move(composerDeps), chatMediaServicesOf(_state), _body);
    _composer->input()->enableMentions(ComposerMentionContext::forWindow(_state));
    _composerArea->installMediaPreview();
    if (hasChatHolder())
        _composer->input()->enableAudience(_state);
    _budgetStrip = new AgentBudgetStrip(_state, QString(), _body);
    column->addWidget(_budgetStrip);
    column->addWidget(_composer);
    _composerArea->wireReplyTarget();
    // Voice notes through the microphone the app installed at start.
    _composer->input()->enableVoice(composerVoiceDepsFor(_state));
    // The Attach menu's task and document pickers load the room's mentionable items.
    _composer->input()->attachmentActions()->hooks().loadEntities = mentionableEntitiesLoader(_state);
    // The Attach menu's poll row opens the create page for the shown room.
    ComposerAttachmentActions* attachments = _composer->input()->attachmentActions();
    attachments->setPollOffered(true);
    connect(attachments, &ComposerAttachmentActions::createPollRequested, this,
            [self](const QString& roomId, const std::optional<QStringList>& privateTo) {
                if (self && self->hasChatHolder())
                    openCreatePollScreen(self, roomId, privateTo, ChatNotifier::of(self->_state).actions().sends());
            });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* paneHost = new ChatPaneHost(canvas, this);
    if (_primary) {
        outer->addWidget(_headerArea->buildSideSlot(paneHost));
    } else {
        outer->addWidget(paneHost);
    }
    if (_primary) {
        _list->setOnCallBack([calls = QPointer<RoomCalls>(_headerArea->buildCalls())](CallType type) {
            if (calls)
                calls->initiateOutgoingCall(type);
        });
    }
    _headerArea->wireHeader();
    _dropArea->buildDropOverlay();

    // While a switch holds its first frame, what the room's read brings (rows, then
    // the load state) is drawn once, on the next turn.
    auto redraw = [this](const auto&) {
        if (_holdingFrame)
            redrawLater();
        else
            draw();
    };
    // A switch changes several of these in one go; the drawing the first one makes
    // already shows what the others then tell, so those draw nothing again.
    auto redrawOn = [this](auto& holder) {
        auto input = std::make_unique<DrawInput>();
        input->source = &holder;
        input->freshen = [source = QPointer<StateNotifierBase>(&holder), &holder] {
            if (source && !source->isDisposed())
                (void)holder.state();
        };
        DrawInput* watched = input.get();
        connect(&holder, &StateNotifierBase::dirtied, this, [watched] { ++watched->changes; });
        _drawInputs.push_back(std::move(input));
        listen(holder, this, [this, watched](const auto&) {
            if (_holdingFrame)
                redrawLater();
            else if (!drewWith(*watched))
                draw();
        });
    };
    redrawOn(_state.read(selectedChatProvider));
    redrawOn(_state.read(chatMessagesProvider));
    redrawOn(_state.read(chatParticipantsProvider));
    redrawOn(_state.read(isChatSyncedProvider));
    redrawOn(_state.read(chatLoadStateProvider));
    redrawOn(_state.read(chatViewerIdProvider));
    redrawOn(_state.read(chatNodeErrorProvider));
    redrawOn(_state.read(pendingAgentTurnsProvider));
    redrawOn(_state.read(activeWorkspaceTeamIdProvider));
    redrawOn(_state.read(taskMirrorsProvider));
    listen(select(_state.read(allRoomsProvider),
                  [this](const ChatRoomList& rooms) { return _dropArea->listedMirrorOf(rooms); }),
           this, redraw);
    listen(_state.read(jumpToMessageProvider), this, [this](const auto&) { _unread->takeJumpRequest(); });
    listen(_state.read(callStateProvider), this, [this](const auto&) { _headerArea->refreshCallingBanner(); });
    listen(_state.read(callSessionIdProvider), this, [this](const auto&) { _headerArea->refreshCallingBanner(); });

    _composerArea->startRoomNotices();
    // The first drawing switches to the selected room (reported there when primary).
    draw();
    // A request waiting from before this pane existed is taken after its first frame.
    QTimer::singleShot(0, this, [this] { _unread->takeJumpRequest(); });
}

ChatDetailScreen::~ChatDetailScreen()
{
    _alive.invalidate();
    _agentClock.reset();
    _composerArea->stopRoomNotices();
    if (_currentRoomId && _stateAlive && hasChatHolder()) {
        // Taken now, written on a later turn, when the screen is gone.
        QPointer<ChatNotifier> holder(&ChatNotifier::of(_state));
        const QString roomId = *_currentRoomId;
        const int offset = _list->offsetFromNewest();
        QTimer::singleShot(0, holder, [holder, roomId, offset] {
            if (holder)
                holder->visits().saveScrollPosition(roomId, offset);
        });
    }
    if (_primary)
        _env.reportViewedRoom(std::nullopt);
}

bool ChatDetailScreen::hasChatHolder() const
{
    return _state.contains(chatProvider);
}

QString ChatDetailScreen::areaShowing() const
{
    if (!_shown)
        return QStringLiteral("none");
    QWidget* current = _area->currentWidget();
    if (current == _list)
        return QStringLiteral("list");
    if (current == _errorState)
        return QStringLiteral("error");
    if (current && current == _frames->draftBody())
        return QStringLiteral("draft");
    return current == _emptyText ? QStringLiteral("empty") : QStringLiteral("skeleton");
}

std::optional<QString> ChatDetailScreen::blockedText() const
{
    return _composer->blockedText();
}

QString ChatDetailScreen::displayNameOf(const ChatRoom& room, const QList<ChatParticipant>& participants)
{
    if (room.name && !room.name->trimmed().isEmpty())
        return *room.name;
    if (room.type == ChatRoomType::direct && !participants.isEmpty())
        return participants.first().name;
    return QStringLiteral("Group Call");
}

QList<ChatParticipant> ChatDetailScreen::participantsFor(const ChatRoom& room) const
{
    if (hasChatHolder()) {
        const QList<ChatParticipant> known = ChatNotifier::of(_state).state().getParticipantsForChat(room.id);
        if (!known.isEmpty())
            return known;
    }
    QList<ChatParticipant> members;
    for (const ChatParticipant& person : _state.read(chatParticipantsProvider).state()) {
        if (room.participantIds.contains(person.id))
            members.append(person);
    }
    return members;
}

std::optional<QString> ChatDetailScreen::postBlockedReason(const ChatRoom& room,
                                                           const std::optional<QString>& userId) const
{
    if (!room.parentRoomId)
        return viewerPostBlockedReason(_state.read(chatParticipantsProvider).state(), userId);
    if (!hasChatHolder())
        return std::nullopt;
    const ChatState& chat = ChatNotifier::of(_state).state();
    return threadPostBlockedReason(room.inheritsMembership, room.isPending,
                                   chat.getParticipantsForChat(*room.parentRoomId),
                                   chat.getParticipantsForChat(room.id), userId);
}

void ChatDetailScreen::prepareFirstRoom(std::optional<int> heightWithRoom)
{
    if (_shown || !_body->isHidden())
        return;
    const QSize size = _body->parentWidget()->size();
    if (size.isEmpty())
        return;
    _body->resize(size);
    QImage image(size, QImage::Format_RGB32);
    // Drawn where it stands now: rendering a hidden widget places it as its parent's layout would.
    _body->render(&image);
    // The header has no parts before a room: its buttons and lines are drawn apart.
    _headerArea->header()->prepareLook();
    if (!_headerArea->header()->isHidden())
        return;
    std::optional<RoomSidePlan> plan = _headerArea->prepareHeaderParts();
    const int height = heightWithRoom.value_or(this->height());
    QSize column(width(), height);
    if (_headerArea->sideSlot())
        column = _headerArea->sideSlot()->layOutHiddenFor(plan ? *plan : _headerArea->sideSlot()->planWith(ChatRoom{}), height);
    // A header in the room's column counts in its layout: shown there, it stays out of sight
    // with the rest of the hidden body.
    if (_headerArea->header()->parentWidget() != _headerArea->sideSlot())
        _headerArea->header()->show();
    _body->setGeometry(QRect(QPoint(), column));
    layOutHidden(_body);
}

bool ChatDetailScreen::drewWith(const DrawInput& input)
{
    input.freshen();
    return input.source && input.drawnAt == input.changes;
}

void ChatDetailScreen::draw()
{
    if (_drawing)
        return;
    _drawing = true;
    ++_drawings;
    for (const auto& input : _drawInputs) {
        input->freshen();
        input->drawnAt = input->changes;
    }
    const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
    const bool switched = selected && selected->id != _currentRoomId;
    if (switched)
        onChatChanged(_currentRoomId, *selected);

    QList<ChatMessage> transcript = _state.read(chatMessagesProvider).state().items;
    bool synced = _state.read(isChatSyncedProvider).state();
    const std::optional<QString> userId = _state.read(chatViewerIdProvider).state();

    // The retained room stays shown while it belongs to the active workspace.
    if (selected) {
        _retained = selected;
    } else if (_retained) {
        const std::optional<QString> active = _state.read(activeWorkspaceTeamIdProvider).state();
        const bool belongs = active
            ? roomBelongsToWorkspace(_retained->teamId, active, _state.read(personalTeamIdProvider).state())
            : !(_retained->teamId && !_retained->teamId->isEmpty());
        if (!belongs)
            _retained.reset();
    }
    _shown = selected ? selected : _retained;
    if (!selected && _shown) {
        // The open list went with the selection; the kept room shows its own.
        RoomAreaFrames::KeptRoomMessages kept = _frames->keptRoomMessages(*_shown);
        transcript = std::move(kept.transcript);
        synced = kept.settled && hasChatHolder()
            && ChatNotifier::of(_state).state().initialSyncCompletedChatIds.contains(_shown->id);
    } else {
        _frames->stopKeptRoomWatch();
    }
    // The empty state leaves first, so a room's body is never laid out sharing the canvas with it.
    _noRoom->setVisible(!_shown.has_value());
    _body->setVisible(_shown.has_value());
    if (!_shown) {
        releaseFirstFrame();
        _frames->frameLiveMeeting(QString(), std::nullopt, {});
        _menus->closeOptionsSheetIfGone();
        _drawing = false;
        return;
    }
    const ChatRoom& room = *_shown;
    const QList<ChatParticipant> participants = participantsFor(room);
    _frames->placeDraftPieces(room);
    _headerArea->refreshPinnedViews(room);
    const std::optional<QString> postBlocked = postBlockedReason(room, userId);
    // The first room's header goes up before its transcript is laid out: showing it
    // afterwards narrows the room and lays the transcript out again.
    _headerArea->showHeaderFor(room);
    // At once, not on the next turn: the transcript below is then bound at its final height
    // (a layout that is current does nothing).
    if (QLayout* column = _body->layout())
        column->activate();
    buildMessageArea(room, transcript, participants, synced, postBlocked);
    // Rows, an empty room or an error: the frame is complete. A paint already
    // asked for waits too: held widgets are skipped when the window paints.
    if (_area->currentWidget() != _skeleton)
        releaseFirstFrame();
    else if (switched && isVisible())
        holdFirstFrame();
    _headerArea->refreshHeader(room, participants);
    _frames->refreshRecordingRow(room, transcript, selected.has_value());
    _headerArea->refreshDocCommentNotices(room);
    _menus->closeOptionsSheetIfGone();

    std::optional<QString> blockReason;
    if (hasChatHolder())
        blockReason = _state.read(roomBlockReasonProvider(room.id)).state();
    _composer->follow(room.id, userId);
    _budgetStrip->setRoomId(room.id);
    // A room that exists only here has no id the server could file an upload under.
    _composer->inputState()->setFilesOffered(!room.isPending);
    if (ComposerAudienceControls* audience = _composer->input()->audience())
        audience->setPrivateComposeAllowed(!room.isPending);
    _composer->input()->setRoom(room);
    _composer->setBlockedText(composerBlockedText(room, blockReason, postBlocked));
    if (hasChatHolder())
        _composer->setHint(_state.read(composerHintProvider(room.id)).state());
    refreshAgentStop(room, transcript, userId);
    chatDetailShowModeChip(_state, _composer->input(), room);
    _composerArea->replyTarget()->listenForThreadStarts(room.id);
    _composerArea->refreshReplyTarget();
    _dropArea->refreshMirrorNotice(room);
    _drawing = false;
}

void ChatDetailScreen::holdFirstFrame()
{
    if (!_holdCap) {
        _holdCap = new QTimer(this);
        _holdCap->setSingleShot(true);
        _holdCap->setInterval(kFirstFrameHoldMs);
        connect(_holdCap, &QTimer::timeout, this, [this] { releaseFirstFrame(); });
    }
    _holdCap->start();
    if (_holdingFrame)
        return;
    _holdingFrame = true;
    setUpdatesEnabled(false);
}

void ChatDetailScreen::releaseFirstFrame()
{
    if (!_holdingFrame)
        return;
    _holdingFrame = false;
    _holdCap->stop();
    // Paints the whole screen once, as it now stands.
    setUpdatesEnabled(true);
    // A drawing that releases refreshes the header itself.
    if (_headerHeld && _shown && !_drawing)
        _headerArea->refreshHeader(*_shown, participantsFor(*_shown));
}

void ChatDetailScreen::refreshAgentStop(const ChatRoom& room, const QList<ChatMessage>& transcript,
                                        const std::optional<QString>& userId)
{
    const int pendingTurns = _state.read(pendingAgentTurnsProvider).state().value(room.id).size();
    StateContainer* container = &_state;
    ComposerStopConfig actions;
    actions.roomStopper = [container](QString roomId) { return stopRoomAgents(*container, std::move(roomId)); };
    actions.runStopper = [container](QString runId) { return stopAgentRun(*container, std::move(runId)); };
    // After a stop the open conversation is fetched again.
    QPointer<ChatDetailScreen> self(this);
    actions.stopped = [self]() -> QCoro::Task<void> {
        const std::shared_ptr<ChatNodeSource> source = self ? self->_source : nullptr;
        if (source)
            co_await source->refresh();
    };
    _composer->input()->setAgentStop(
        composerStopTargets(room.id, transcript, userId, pendingTurns, Clock::instance().now()), actions);
}

void ChatDetailScreen::buildMessageArea(const ChatRoom& room, const QList<ChatMessage>& transcript,
                                        const QList<ChatParticipant>& participants, bool synced,
                                        const std::optional<QString>& postBlocked)
{
    // The same transcript list (shared, so unchanged) for the same room gives the same rows.
    const bool sameTranscript = _areaRows.roomId == room.id && _areaRows.transcript.size() == transcript.size()
        && _areaRows.transcript.constData() == transcript.constData();
    if (!sameTranscript) {
        // Usually every row is the room's: the transcript is shared, not copied row by row.
        const bool allTheRooms = std::all_of(transcript.cbegin(), transcript.cend(),
                                             [&room](const ChatMessage& message) { return message.roomId == room.id; });
        QList<ChatMessage> roomRows;
        if (allTheRooms) {
            roomRows = transcript;
        } else {
            for (const ChatMessage& message : transcript) {
                if (message.roomId == room.id)
                    roomRows.append(message);
            }
        }
        _areaRows = {transcript, room.id, std::nullopt, std::nullopt, std::move(roomRows), {}};
    }
    const QList<ChatMessage>& roomRows = _areaRows.roomRows;
    // Agent rows are judged at the activity clock's time; it moves when a running reply turns stale.
    const Instant agentNow = agentActivityNow(roomRows);
    // A thread's own anchor goes first.
    const std::optional<QString> threadAnchor = room.parentRoomId ? room.sourceMessageId : std::nullopt;
    if (!sameTranscript || _areaRows.agentNow != agentNow || _areaRows.sourceMessageId != threadAnchor) {
        // The filters run only where they drop something, so a plain room's rows stay shared.
        QList<ChatMessage> shown = roomRows;
        if (std::any_of(shown.cbegin(), shown.cend(), [](const ChatMessage& m) { return m.isHiddenRoomEvent(); }))
            shown = withoutHiddenRoomEvents(shown);
        if (std::any_of(shown.cbegin(), shown.cend(),
                        [](const ChatMessage& m) { return m.isDiscardedAgentPlaceholder(); }))
            shown = withoutDiscardedAgentPlaceholders(shown);
        QList<ChatMessage> visible = withoutFoldedDelegationAnchors(withoutEmptyAgentRows(shown, agentNow));
        if (room.parentRoomId)
            visible = threadAnchorFirst(visible, room);
        _areaRows.agentNow = agentNow;
        _areaRows.sourceMessageId = threadAnchor;
        _areaRows.visible = std::move(visible);
    }
    const QList<ChatMessage>& visible = _areaRows.visible;
    const std::optional<QString> nodeError = _state.read(chatNodeErrorProvider).state();
    _unread->hideJumpButtons();

    if (visible.isEmpty() && nodeError) {
        _errorState->findChild<QLabel*>(QStringLiteral("messageAreaErrorText"))
            ->setText(room.parentRoomId ? QStringLiteral("Couldn't load this thread")
                                        : QStringLiteral("Couldn't load this conversation"));
        _area->setCurrentWidget(_errorState);
        return;
    }
    std::optional<ChatMessage> heldAnchor = heldAnchorOf(room);
    if (visible.isEmpty() && !heldAnchor && _frames->showDraftBody(room))
        return;
    if (visible.isEmpty() && !heldAnchor) {
        // `synced` of a kept room: its sync had finished and the chat cache had nothing either.
        _area->setCurrentWidget(synced ? _emptyText : _skeleton);
        return;
    }
    MessageListInputs inputs;
    inputs.messages = visible;
    inputs.heldAnchor = std::move(heldAnchor);
    inputs.allMessages = roomRows;
    inputs.room = room;
    inputs.participants = participants;
    inputs.loadState = _state.read(chatLoadStateProvider).state();
    inputs.currentUserId = _state.read(chatViewerIdProvider).state();
    inputs.groupChat = room.type == ChatRoomType::group || room.type == ChatRoomType::task;
    inputs.postingBlocked = room.leftAt.has_value() || postBlocked.has_value();
    inputs.lastSeenMessageId = _unread->lastReadMessageId();
    _unread->raiseOpenUnreadFromReadPoint(room, roomRows);
    _unread->calculateUnreadMentions(room, roomRows);
    const std::optional<QString> userId = inputs.currentUserId;
    const qint64 unreadBelow = _unread->unreadBelowDividerOf(roomRows, userId);
    inputs.unreadCount = int(unreadBelow);
    if (_unread->openUnreadCount() > 0)
        inputs.unreadAnchorId = _unread->resolveUnreadAnchor(roomRows, userId);
    inputs.jumpTargetId = _unread->jumpHighlightId();
    QPointer<ChatDetailScreen> self(this);
    inputs.onScrollState = [self](bool nearBottom, int) {
        if (self)
            self->_unread->onListScrolled(nearBottom);
    };
    inputs.callbacks.openOptions = [self](const ChatMessage& message, const QPoint& globalPos) {
        if (self)
            self->_menus->openMessageOptions(message, globalPos);
    };
    _menus->wireSelection(inputs);
    inputs.callbacks.messageActions = [self](const ChatMessage& message) -> std::optional<MessageOptionsRequest> {
        if (!self || message.isDeleted)
            return std::nullopt;
        return self->_menus->messageOptionsFor(message);
    };
    // A room the viewer left or may not post in, and an embed room, show reactions without toggling.
    inputs.reactionsReadOnly = inputs.postingBlocked || room.type == ChatRoomType::embed;
    inputs.callbacks.openReactionsSheet = [self](const ChatMessage& message) {
        if (self)
            self->_menus->openReactionsSheet(message);
    };
    inputs.rowHandlers.onInfo = [self](const ChatMessage& message) {
        if (self)
            self->_menus->openMessageInfo(message);
    };
    if (!inputs.postingBlocked) {
        inputs.rowHandlers.onReply = [self](const ChatMessage& message) {
            if (self)
                self->composerArea().replyTarget()->setReplyingTo(message);
        };
    }
    inputs.rowHandlers.onOpenQuoted = [self](const QString& quotedId) {
        if (self && self->_shown)
            self->_menus->openQuoted(*self->_shown, quotedId);
    };
    if (_source) {
        std::shared_ptr<ChatNodeSource> source = _source;
        inputs.onLoadOlder = [source] { return source->loadOlder(); };
    }
    _list->setInputs(std::move(inputs));
    _area->setCurrentWidget(_list);
    _unread->refreshJumpButtons();
}

void ChatDetailScreen::onChatChanged(const std::optional<QString>& previous, const ChatRoom& room)
{
    if (previous)
        saveOffsetOf(*previous);
    if (_primary)
        _env.reportViewedRoom(room.id);
    _currentRoomId = room.id;
    // A selection belongs to the room it was made in.
    _menus->selection()->clear();
    if (_headerArea->roomCalls() && !isDraftRoomId(room.id)) {
        // The meetings read waits for the room's first frame; its answer comes later anyway.
        _headerArea->roomCalls()->switchMeetingsRoom(room.id, false);
        QPointer<RoomCalls> calls(_headerArea->roomCalls());
        const QString roomId = room.id;
        runAfterNextPaint(this, [calls, roomId] {
            if (calls && calls->meetingsRoom() == roomId)
                calls->refreshMeetings();
        });
    }
    // What the composer answered, and a row being edited, belong to the room left.
    _composerArea->replyTarget()->setReplyingTo(std::nullopt);
    _list->endEdit();
    _composerArea->mediaAutoSaveRoomSwitched();
    _unread->resetUnreadStateFor(room);
    _unread->forgetLastRead();
    if (room.unreadCount > 0 && _state.read(chatViewerIdProvider).state())
        _unread->fetchLastSeen(room.id);
    if (!hasChatHolder())
        return;
    const std::optional<double> saved = ChatNotifier::of(_state).visits().getScrollPosition(room.id);
    if (!saved)
        return;
    // The saved offset applies once the room's rows are laid out.
    QPointer<ChatDetailScreen> self(this);
    const QString roomId = room.id;
    const int offset = int(*saved);
    QTimer::singleShot(0, this, [self, roomId, offset] {
        if (self && self->_currentRoomId == roomId && self->_area->currentWidget() == self->_list)
            self->_list->setOffsetFromNewest(offset);
    });
}

std::optional<ChatMessage> ChatDetailScreen::heldAnchorOf(const ChatRoom& room)
{
    // Once the thread exists on the server its transcript carries the source itself.
    if (!room.isPending || !room.sourceMessageId || !room.parentRoomId)
        return std::nullopt;
    auto& cache = _state.read(messageCacheNotifierProvider);
    auto& kept = _state.read(pendingThreadAnchorsProvider);
    // Watched from the first pending thread on: the source may be cached or kept later.
    auto redrawPending = [this](const auto&) {
        if (_shown && _shown->isPending)
            redrawLater();
    };
    if (_heldCacheWatched.data() != static_cast<QObject*>(&cache)) {
        _heldCacheWatched = &cache;
        listen(cache, this, redrawPending);
    }
    if (_heldKeptWatched.data() != static_cast<QObject*>(&kept)) {
        _heldKeptWatched = &kept;
        listen(kept, this, redrawPending);
    }
    return heldThreadAnchor(room, cache.state().messagesByChatId.value(*room.parentRoomId), kept.state());
}

void ChatDetailScreen::saveOffsetOf(const QString& roomId)
{
    if (!hasChatHolder() || _area->currentWidget() != _list)
        return;
    ChatNotifier::of(_state).visits().saveScrollPosition(roomId, _list->offsetFromNewest());
}

Instant ChatDetailScreen::agentActivityNow(const QList<ChatMessage>& roomRows)
{
    if (!_agentClock) {
        QPointer<ChatDetailScreen> self(this);
        _agentClock = std::make_unique<AgentActivityClock>([self] {
            if (self)
                self->redrawLater();
        });
    }
    return _agentClock->read(roomRows);
}

void ChatDetailScreen::sendFromComposer(QString text, MessageType type, RoomSendOptions options)
{
    if (!_shown)
        return;
    _unread->clearUnreadState();
    // The user's own send is followed from wherever the view stood, as the composer's focus is.
    if (_area->currentWidget() == _list && _list->offsetFromNewest() > 0)
        _list->slideToNewest();
    if (!options.replyToId && _composerArea->replyTarget()->replyTarget())
        options.replyToId = _composerArea->replyTarget()->replyTarget()->id;
    QPointer<ChatNotifier> holder;
    if (hasChatHolder())
        holder = &ChatNotifier::of(_state);
    spawn(chatDetailRunSend(QPointer<ChatDetailScreen>(this), _source, holder, _shown->id, std::move(text), type,
                            std::move(options)),
          "room send");
}

} // namespace tolvik
