#include "screens/chat/draft_room.h"

#include "core/chat/chat_preview_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/composer/draft_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "widgets/chat_list/chat_list_row.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/pickers/option_picker.h"
#include "screens/room_info/room_access/room_visibility_picker.h"
#include "screens/room_info/room_access/to_line.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

std::optional<NewChatDraft> draftRoomOf(const NewChatDraftNotifier* drafts, const QString& draftId)
{
    if (!drafts)
        return std::nullopt;
    const std::optional<NewChatDraft>& draft = drafts->state().draft;
    if (!draft || draft->id != draftId)
        return std::nullopt;
    return draft;
}

std::optional<QString> draftRoomOwnAgent(const NewChatDraftNotifier* drafts, const QString&)
{
    return drafts ? drafts->ownAgentId() : std::nullopt;
}

QLabel* draftRoomCaption(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::captionStyle().toFont());
    return label;
}

void draftRoomInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The room's own option names, so a room still to be created reads as the room will.
QString draftRoomVisibilityName(RoomVisibility visibility)
{
    for (const PickerOption& option : roomVisibilityOptions(QString())) {
        if (option.id.toString() == roomVisibilityWire(visibility))
            return option.displayName;
    }
    return QString();
}

} // namespace

void openNewChatDraft(QWidget* context, StateContainer& state)
{
    ChatNotifier& chat = ChatNotifier::of(state);
    NewChatDraftNotifier& drafts = chat.actions().newChatDraft();
    const NewChatDraft draft = drafts.begin();
    if (!chat.signedInUserId())
        return;
    const ThreadNavigatorHooks hooks = ThreadNavigator(state).hooks();
    if (hooks.usesSheet(context)) {
        if (const std::optional<ChatRoom> standIn = drafts.standIn(draft.id))
            spawn(hooks.pushNodePage(context, *standIn), "push the new chat");
        return;
    }
    hooks.clearSelectedChat();
    drafts.show();
}

DraftRoomHeader::DraftRoomHeader(NewChatDraftNotifier& drafts, QString draftId, std::function<void()> onClose,
                                 bool narrow, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _drafts(&drafts), _draftId(std::move(draftId)), _onClose(std::move(onClose)),
      _onBack(std::move(onBack)), _narrow(narrow)
{
    setObjectName(QStringLiteral("draft-room-header"));
    PanelHeaderConfig config;
    _row = new QWidget;
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (_narrow) {
        auto* back = new PanelBackButton(QStringLiteral("Chats"));
        back->setObjectName(QStringLiteral("draft-room-back"));
        connect(back, &AppInteraction::tapped, this, [this] {
            if (_onBack)
                _onBack();
        });
        _back = back;
        row->addWidget(back);
    }
    _title = new QLabel(_row);
    _title->setObjectName(QStringLiteral("draft-room-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(panelTitleFont());
    row->addWidget(_title, 1);
    auto* discardButton = new PanelCloseButton(QStringLiteral("Discard draft"));
    discardButton->setObjectName(QStringLiteral("draft-room-discard"));
    connect(discardButton, &AppInteraction::tapped, this, [this] { discard(); });
    row->addWidget(discardButton);
    config.customRow = _row;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PanelHeader(config, this));
    listen(drafts, this, [this](const NewChatDraftState&) { refresh(); });
    refresh();
}

QString DraftRoomHeader::title() const
{
    return _title->text();
}

void DraftRoomHeader::discard()
{
    if (_drafts)
        _drafts->discard(_draftId);
    if (_onClose)
        _onClose();
}

void DraftRoomHeader::refresh()
{
    const std::optional<NewChatDraft> draft = draftRoomOf(_drafts, _draftId);
    _title->setText(draft ? draft->title() : QStringLiteral("New chat"));
    const bool showName = draft && draft->size() >= 4;
    if (!showName && _name) {
        _name->deleteLater();
        _name = nullptr;
    } else if (showName && !_name) {
        _name = new AppInput(AppInputVariant::inline_, 1, _row);
        _name->setObjectName(QStringLiteral("draft-room-name"));
        _name->setHintText(QStringLiteral("Name this room (optional)"));
        _name->setFixedWidth(_narrow ? 140 : 220);
        // The field takes the draft's name once; afterwards it is the source.
        _name->setText(draft->name);
        connect(_name, &AppInput::textChanged, this, [this](const QString& text) {
            if (_drafts && draftRoomOf(_drafts, _draftId))
                _drafts->setName(text);
        });
        static_cast<QHBoxLayout*>(_row->layout())->insertWidget(_row->layout()->count() - 1, _name);
    }
}

DraftRoomBody::DraftRoomBody(StateContainer& state, NewChatDraftNotifier& drafts, QString draftId, QWidget* parent)
    : QWidget(parent), _state(state), _drafts(&drafts), _draftId(std::move(draftId))
{
    setObjectName(QStringLiteral("draft-room-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listen(drafts, this, [this](const NewChatDraftState&) { refresh(); });
    refresh();
}

void DraftRoomBody::refresh()
{
    const std::optional<NewChatDraft> draft = draftRoomOf(_drafts, _draftId);
    QString showing = QStringLiteral("none");
    std::optional<QString> history;
    std::optional<QString> intro;
    if (draft && draft->existingRoomId) {
        showing = QStringLiteral("history");
        history = draft->existingRoomId;
    } else if (draft) {
        intro = draftIntro(*draft, draft->kind(draftRoomOwnAgent(_drafts, _draftId)));
        if (intro)
            showing = QStringLiteral("intro");
    }
    if (showing == _showing && history == _historyRoom && showing != QLatin1String("intro"))
        return;
    _showing = showing;
    _historyRoom = history;
    if (_content)
        _content->deleteLater();
    _content = nullptr;
    if (history) {
        auto* list = new MessageListView(_state, this);
        list->setObjectName(QStringLiteral("draft-room-history"));
        list->setContentsMargins(0, 12, 0, 12);
        const QString roomId = *history;
        auto& thread = _state.read(threadMessagesProvider(roomId));
        QPointer<MessageListView> view(list);
        StateContainer* state = &_state;
        auto fill = [view, roomId, state](const ThreadState& shown) {
            if (!view)
                return;
            MessageListInputs inputs;
            for (const ChatMessage& message : shown.messages) {
                if (!message.isDeleted)
                    inputs.messages.append(message);
            }
            inputs.allMessages = inputs.messages;
            inputs.room.id = roomId;
            inputs.currentUserId = state->read(chatViewerIdProvider).state();
            // The rows offer no actions: every callback is left empty.
            inputs.reactionsReadOnly = true;
            view->setInputs(std::move(inputs));
        };
        listen(thread, list, fill);
        fill(thread.state());
        _content = list;
    } else if (intro) {
        auto* label = draftRoomCaption(QStringLiteral("draft-room-intro"), this);
        label->setText(*intro);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setContentsMargins(20, 20, 20, 20);
        draftRoomInk(label, currentTokens().color(ColorRole::TextSecondary));
        _content = label;
    }
    if (_content)
        layout()->addWidget(_content);
}

DraftRoomStatus::DraftRoomStatus(NewChatDraftNotifier& drafts, QString draftId, QWidget* parent)
    : QWidget(parent), _drafts(&drafts), _draftId(std::move(draftId))
{
    setObjectName(QStringLiteral("draft-room-status-line"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(8);
    _status = draftRoomCaption(QStringLiteral("draft-room-status"), this);
    _status->setMinimumWidth(0);
    // Cut to the width the line gets, not the width it had when it was made.
    _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _status->installEventFilter(this);
    row->addWidget(_status, 1);
    _trailing = draftRoomCaption(QStringLiteral("draft-room-status-trailing"), this);
    draftRoomInk(_trailing, currentTokens().color(ColorRole::TextSecondary));
    row->addWidget(_trailing);
    listen(drafts, this, [this](const NewChatDraftState&) { refresh(); });
    refresh();
}

QString DraftRoomStatus::text() const
{
    return _fullStatus;
}

QString DraftRoomStatus::shownText() const
{
    return _status->text();
}

bool DraftRoomStatus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _status && event->type() == QEvent::Resize)
        elideStatus();
    return QWidget::eventFilter(watched, event);
}

void DraftRoomStatus::elideStatus()
{
    _status->setText(_status->fontMetrics().elidedText(_fullStatus, Qt::ElideRight, _status->width()));
}

void DraftRoomStatus::refresh()
{
    const std::optional<NewChatDraft> draft = draftRoomOf(_drafts, _draftId);
    setVisible(draft.has_value());
    if (!draft)
        return;
    const DraftStatus status = draftStatus(*draft, draft->kind(draftRoomOwnAgent(_drafts, _draftId)));
    _fullStatus = status.status;
    elideStatus();
    _status->setToolTip(status.status);
    _tinted = draft->isMail();
    draftRoomInk(_status, _tinted ? currentTokens().color(ColorRole::Accent)
                                  : currentTokens().color(ColorRole::TextSecondary));
    if (draft->isNamed()) {
        _trailing->hide();
        const QString chosen = draftRoomVisibilityName(draft->visibility);
        if (!_picker) {
            auto* picker = new AppButton(QString(), this);
            picker->setObjectName(QStringLiteral("draft-room-visibility"));
            picker->setVariant(AppButtonVariant::ghost);
            picker->setSize(AppButtonSize::xs);
            QPointer<DraftRoomStatus> self(this);
            connect(picker, &AppInteraction::tapped, this, [self, picker] {
                if (!self || !self->_drafts)
                    return;
                QMenu menu(picker);
                menu.setFixedWidth(224);
                for (RoomVisibility option : {RoomVisibility::workspace, RoomVisibility::private_}) {
                    QAction* action = menu.addAction(draftRoomVisibilityName(option));
                    QObject::connect(action, &QAction::triggered, self, [self, option] {
                        if (self && self->_drafts)
                            self->_drafts->setVisibility(option);
                    });
                }
                menu.exec(picker->mapToGlobal(QPoint(picker->width() - 224, -menu.sizeHint().height())));
            });
            _picker = picker;
            layout()->addWidget(picker);
        }
        auto* button = static_cast<AppButton*>(_picker);
        button->setLabel(chosen);
        button->setToolTip(QStringLiteral("Work made here: ") + chosen);
        return;
    }
    if (_picker) {
        _picker->deleteLater();
        _picker = nullptr;
    }
    _trailing->setText(status.hint.value_or(QString()));
    _trailing->setVisible(status.hint.has_value());
}

DraftRoomToLine::DraftRoomToLine(StateContainer& state, NewChatDraftNotifier& drafts, QString draftId, bool narrow,
                                 QWidget* parent)
    : QWidget(parent), _drafts(&drafts), _draftId(std::move(draftId))
{
    setObjectName(QStringLiteral("draft-room-to-line"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const std::optional<NewChatDraft> draft = draftRoomOf(&drafts, _draftId);
    ToLineConfig config;
    if (draft) {
        config.teamId = draft->teamId;
        config.recipients = draft->to;
    }
    config.ownAgentId = drafts.ownAgentId();
    config.autofocus = !draft || draft->to.isEmpty();
    config.wide = !narrow;
    QPointer<NewChatDraftNotifier> holder(&drafts);
    config.onAdd = [holder](const User& recipient) {
        if (holder)
            holder->add(recipient);
    };
    config.onRemove = [holder](const QString& id) {
        if (holder)
            holder->remove(id);
    };
    _line = new ToLine(state, std::move(config), this);
    column->addWidget(_line);
    listen(drafts, this, [this](const NewChatDraftState&) { refresh(); });
    refresh();
}

void DraftRoomToLine::refresh()
{
    const std::optional<NewChatDraft> draft = draftRoomOf(_drafts.data(), _draftId);
    setVisible(draft.has_value());
    if (draft)
        _line->setRecipients(draft->to);
}

DraftRoomListRow::DraftRoomListRow(StateContainer& state, bool active, QWidget* parent)
    : QWidget(parent), _state(&state), _active(active)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    NewChatDraftNotifier& drafts = ChatNotifier::of(state).actions().newChatDraft();
    listen(drafts, this, [this](const NewChatDraftState&) { refresh(); });
    listen(state.read(draftsNotifierProvider), this, [this](const DraftsState&) { refresh(); });
    refresh();
}

QString DraftRoomListRow::preview() const
{
    if (!_row)
        return QString();
    return _row->config().previewPrefix.value_or(QString()) + _row->config().preview;
}

// The row is rebuilt whole: a list row never changes its inputs.
void DraftRoomListRow::refresh()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const std::optional<NewChatDraft> draft = ChatNotifier::of(state).actions().newChatDraft().state().draft;
    if (_row) {
        _row->hide();
        _row->deleteLater();
        _row = nullptr;
    }
    setObjectName(draft ? QStringLiteral("draft-row-") + draft->id : QString());
    if (!draft)
        return;
    const QString title = draft->title();
    ChatListAvatarConfig avatar;
    avatar.initial = title.left(1);
    avatar.isMail = draft->isMail();
    ChatListRowConfig config;
    config.leading = new ChatListAvatar(avatar);
    config.title = title;
    const QString text = state.read(draftsNotifierProvider).state().draftsByChatId.value(draft->id).trimmed();
    const QString cleaned = text.isEmpty() ? QString() : chatPreviewText(text);
    if (cleaned.isEmpty()) {
        config.preview = QStringLiteral("Draft");
    } else {
        config.previewPrefix = QStringLiteral("Draft: ");
        config.preview = cleaned;
    }
    config.active = _active;
    QPointer<DraftRoomListRow> self(this);
    _row = new ChatListRow(std::move(config), this);
    connect(_row, &ChatListRow::tapped, this, [self] {
        // The draft shows again; the row itself may go in the rebuild that follows.
        if (self && self->_state)
            openNewChatDraft(self.data(), *self->_state);
    });
    layout()->addWidget(_row);
}

} // namespace tolvik
