#include "screens/chat/views/picking/move_messages_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_moves_notifier.h"
#include "providers/chat/sends/room_refusal.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/chat/transcript/pick_mark.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "screens/room_info/room_access/access_preview_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "screens/chat/views/picking/chat_room_picker_binding.h"
#include "providers/chat/rooms/chat_room_display_name.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kMoveMessagesTitleGlyph = 0xE334; // folder-input
constexpr char32_t kMoveMessagesNewThreadGlyph = 0xE13D; // plus
constexpr int kMoveMessagesTitleMax = 200;

// "New thread" above the candidates: a round icon, the label and a PickMark.
class MoveMessagesNewThreadRow final : public QWidget
{
public:
    explicit MoveMessagesNewThreadRow(std::function<void()> onTap)
        : _mark(new PickMark(false, this)), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("move-new-thread-row"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("New thread"));
    }

    PickMark* mark() const { return _mark; }
    QSize sizeHint() const override { return {320, 56}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize size = _mark->sizeHint();
        _mark->move(width() - 16 - size.width(), (height() - size.height()) / 2);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ToolkitTheme& theme = ThemeController::instance().theme();
        const ColorScheme& scheme = theme.colorScheme;
        if (_mark->isSelected() || underMouse()) {
            QColor tint = scheme.primary;
            tint.setAlphaF(_mark->isSelected() ? 0.12 : 0.05);
            p.fillRect(rect(), tint);
        }
        const QRectF avatar(16, (height() - 40) / 2.0, 40, 40);
        QColor ring = scheme.primary;
        ring.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(avatar);
        paintAppGlyph(p, avatar, kMoveMessagesNewThreadGlyph, 20, scheme.primary);
        const QFont font = theme.textTheme.bodyLarge.toFont();
        p.setFont(font);
        p.setPen(scheme.onSurface);
        const int right = _mark->x() - 16;
        p.drawText(QRect(72, 0, std::max(0, right - 72), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("New thread"));
    }

private:
    PickMark* _mark;
    std::function<void()> _onTap;
};

bool moveMessagesIsThread(const ChatRoom& room)
{
    return room.parentRoomId && !room.parentRoomId->isEmpty();
}

QString moveMessagesRowSubtitle(const ChatRoom& room)
{
    if (!moveMessagesIsThread(room))
        return QStringLiteral("Main conversation");
    if (!room.inheritsMembership)
        return QStringLiteral("Private thread");
    return QStringLiteral("Thread");
}

ThemedLabel* moveMessagesText(const QString& text, TextStyle style, ColorRole role)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); });
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QCoro::Task<AccessPreview> moveMessagesAskWindow(StateContainer* state, QStringList ids, MoveTarget target)
{
    // The room screen made the chat holder; without one the account's service answers.
    if (state->contains(chatProvider))
        co_return co_await ChatNotifier::of(*state).actions().messageMoves().previewMessageMove(std::move(ids), std::move(target));
    co_return co_await state->read(chatAccountCallsProvider).previewMessageMove(std::move(ids), std::move(target));
}

// A failed move stays pending: "Retry" runs it again; a refused one that is
// closed any other way is dropped, with its marker.
void moveMessagesReportFailure(QPointer<SnackBarHost> snacks, QPointer<MessageMovesNotifier> moves,
                               const QString& failure, const QString& requestId)
{
    if (!snacks || !moves)
        return;
    const std::optional<PendingMove> pending = moves->pendingMove(requestId);
    const bool refused = pending && pending->refused;
    SnackBarRequest request;
    request.text = failure;
    request.actionLabel = QStringLiteral("Retry");
    request.durationMs = 0;
    request.tone = SnackBarTone::failure;
    request.onAction = [moves, requestId] {
        if (moves)
            spawn(moves->run(requestId), "move retry");
    };
    const quint64 shown = snacks->show(request);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(snacks.data(), &SnackBarHost::snackBarDismissed, moves.data(),
                                   [moves, requestId, refused, shown, connection](quint64 id,
                                                                                  SnackBarHost::DismissReason reason) {
                                       if (id != shown)
                                           return;
                                       QObject::disconnect(*connection);
                                       if (reason != SnackBarHost::DismissReason::Action && refused && moves)
                                           moves->dismiss(requestId);
                                   });
}

PanelBuilder moveMessagesPanelBuilder(QPointer<QWidget> opener, StateContainer* state, QList<ChatMessage> messages,
                                      ChatRoom room)
{
    return [opener, state, messages, room](PanelRoute&) -> QWidget* {
        auto* panel = new MoveMessagesPanel(*state, room, messages);
        panel->setOpener(opener.data());
        return panel->intoAdaptivePanel();
    };
}

} // namespace

QString movePreviewFailureText(std::exception_ptr failure)
{
    // Anything but a refusal has no text for people.
    if (const std::optional<RoomRefusal> refusal = roomRefusalOf(failure))
        return refusal->message;
    return QStringLiteral("Couldn't work out who would get access. Please try again.");
}

MoveMessagesPanel::MoveMessagesPanel(StateContainer& state, ChatRoom room, QList<ChatMessage> messages, QWidget* parent)
    : QWidget(parent), _state(&state), _room(std::move(room)), _messages(std::move(messages)),
      _parts(this, QStringLiteral("move-messages"), [this] { cancel(); }, [this] { confirm(); })
{
    setObjectName(QStringLiteral("move-messages-panel"));
    StateContainer* container = _state;
    _ask = [container](QStringList ids, MoveTarget target) {
        return moveMessagesAskWindow(container, std::move(ids), std::move(target));
    };

    // Heading: icon, title, alpha tag.
    auto* title = new QWidget;
    title->setObjectName(QStringLiteral("move-messages-title"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(new GlyphLabel(kMoveMessagesTitleGlyph, 18,
                                       [] { return currentTokens().color(ColorRole::TextPrimary); }));
    titleRow->addWidget(moveMessagesText(QStringLiteral("Move to thread"),
                                         AppleTypography::titleStyle().withWeight(AppleTypography::semibold()),
                                         ColorRole::TextPrimary));
    titleRow->addWidget(new AlphaTag(false));
    titleRow->addStretch(1);
    _parts.setTitle(title);

    _subtitle = moveMessagesText(QString(), AppleTypography::bodySmStyle(), ColorRole::TextSecondary);
    _subtitle->setObjectName(QStringLiteral("move-messages-subtitle"));

    QPointer<MoveMessagesPanel> self(this);
    auto* newThread = new MoveMessagesNewThreadRow([self] {
        if (self)
            self->chooseTarget(QString::fromLatin1(kMoveToNewThreadId));
    });
    _newThreadMark = newThread->mark();

    ChatRoomPickerList::Options options;
    options.leadingRow = newThread;
    options.emptyText = QStringLiteral("No other threads in this conversation");
    options.isPicked = [self](const QString& id) { return self && self->_s.selectedTarget == id; };
    options.subtitleOf = [](const ChatRoom& candidate) -> std::optional<QString> {
        return moveMessagesRowSubtitle(candidate);
    };
    _candidates = candidates();
    options.rooms = _candidates;
    _picker = new ChatRoomPickerList(std::move(options));
    bindChatRoomPickerNames(*_picker, *_state);
    connect(_picker, &ChatRoomPickerList::roomSelected, this,
            [this](const ChatRoom& picked) { chooseTarget(picked.id); });
    _picker->setFixedHeight(280);

    _newThreadBox = new QWidget;
    _newThreadBox->setObjectName(QStringLiteral("move-new-thread-fields"));
    auto* newThreadColumn = new QVBoxLayout(_newThreadBox);
    newThreadColumn->setContentsMargins(0, 0, 0, 0);
    newThreadColumn->setSpacing(4);
    _titleField = new AppInput(AppInputVariant::standard);
    _titleField->setObjectName(QStringLiteral("move-new-thread-title"));
    _titleField->setHintText(QStringLiteral("Thread title (optional)"));
    if (auto* line = qobject_cast<QLineEdit*>(_titleField->editor()))
        line->setMaxLength(kMoveMessagesTitleMax);
    connect(_titleField, &AppInput::textChanged, this, [this](const QString&) { refresh(); });
    newThreadColumn->addWidget(_titleField);
    SettingsSwitchRow::Options privateOptions;
    privateOptions.title = QStringLiteral("Private \u2014 only people you add can read it");
    privateOptions.onChanged = [self](bool on) {
        if (self)
            self->setPrivateThread(on);
    };
    _privateRow = new SettingsSwitchRow(privateOptions);
    _privateRow->setObjectName(QStringLiteral("move-private-thread"));
    newThreadColumn->addWidget(_privateRow);
    _newThreadBox->hide();

    SettingsSwitchRow::Options keepOptions;
    keepOptions.title = keepCopyTitle();
    _keepRow = new SettingsSwitchRow(keepOptions);
    _keepRow->setObjectName(QStringLiteral("move-keep-copy"));

    _preview = new AccessPreviewPanel(_state);
    _preview->setObjectName(QStringLiteral("move-messages-preview"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(_subtitle);
    column->addWidget(_picker);
    column->addWidget(_newThreadBox);
    column->addWidget(_keepRow);
    column->addWidget(_preview);

    // Candidates follow the room list.
    listen(_state->read(roomsNotifierProvider), this, [this](const RoomsState&) { roomsChanged(); });
    refresh();
}

MoveMessagesPanel::~MoveMessagesPanel() = default;

PickMark* MoveMessagesPanel::newThreadMark() const
{
    return static_cast<PickMark*>(_newThreadMark.data());
}

QWidget* MoveMessagesPanel::takeTitle()
{
    return _parts.title();
}

AdaptivePanel* MoveMessagesPanel::intoAdaptivePanel()
{
    return _parts.intoAdaptivePanel(this, QStringLiteral("move-messages-sheet"));
}

void MoveMessagesPanel::setPreviewAsk(MessageMovePreviewAsk ask)
{
    _ask = std::move(ask);
}

void MoveMessagesPanel::setOpener(QWidget* opener)
{
    _opener = opener;
}

bool MoveMessagesPanel::isNewThread() const
{
    return _s.selectedTarget == QString::fromLatin1(kMoveToNewThreadId);
}

MoveMode MoveMessagesPanel::mode() const
{
    return _s.keepCopy && !isNewThread() ? MoveMode::place : MoveMode::move;
}

std::optional<MoveTarget> MoveMessagesPanel::target() const
{
    if (!_s.selectedTarget)
        return std::nullopt;
    if (isNewThread()) {
        const QString title = _titleField->text().trimmed();
        return MoveTarget(MoveToNewThread{title.isEmpty() ? std::nullopt : std::optional<QString>(title),
                                          _s.privateThread});
    }
    return MoveTarget(MoveToRoom{*_s.selectedTarget});
}

QStringList MoveMessagesPanel::messageIds() const
{
    QStringList ids;
    for (const ChatMessage& message : _messages)
        ids.append(message.id);
    return ids;
}

QList<ChatRoom> MoveMessagesPanel::candidates() const
{
    QList<ChatRoom> out = conversationTree(_state->read(roomsNotifierProvider).state().chatRooms, _room.id);
    out.removeIf([this](const ChatRoom& room) { return room.id == _room.id; });
    return out;
}

QString MoveMessagesPanel::countWord() const
{
    return _messages.size() == 1 ? QStringLiteral("message") : QString::number(_messages.size()) + QStringLiteral(" messages");
}

QString MoveMessagesPanel::subtitleText() const
{
    const QString lead = _messages.size() == 1 ? QStringLiteral("This message")
                                               : QStringLiteral("These ") + QString::number(_messages.size())
                                                     + QStringLiteral(" messages");
    return lead + QStringLiteral(" can go to any thread of this conversation, or back to its main room.");
}

QString MoveMessagesPanel::keepCopyTitle() const
{
    return QStringLiteral("Keep ") + (_messages.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
         + QStringLiteral(" here too");
}

QString MoveMessagesPanel::confirmLabel() const
{
    if (!target())
        return QStringLiteral("Choose where");
    if (mode() == MoveMode::place)
        return QStringLiteral("Add ") + countWord() + QStringLiteral(" there");
    if (_s.preview && _s.preview->disclosesToAnyone())
        return QStringLiteral("Move and share ") + countWord();
    return QStringLiteral("Move ") + countWord();
}

bool MoveMessagesPanel::confirmEnabled() const
{
    return target().has_value() && _s.preview.has_value() && !_s.previewing;
}

std::optional<QString> MoveMessagesPanel::audienceName() const
{
    if (isNewThread())
        return QStringLiteral("the new thread");
    if (!_s.selectedTarget)
        return std::nullopt;
    for (const ChatRoom& candidate : _candidates) {
        if (candidate.id == *_s.selectedTarget)
            return chatRoomDisplayName(*_state, candidate, _state->read(chatViewerIdProvider).state());
    }
    return std::nullopt;
}

std::optional<QString> MoveMessagesPanel::destinationTitle() const
{
    if (isNewThread()) {
        if (_s.privateThread)
            return std::nullopt;
        const QString title = _titleField->text().trimmed();
        return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    }
    for (const ChatRoom& candidate : _candidates) {
        if (candidate.id != _s.selectedTarget)
            continue;
        // A private thread's name stays out of the marker everyone in this room sees.
        if (moveMessagesIsThread(candidate) && !candidate.inheritsMembership)
            return std::nullopt;
        return chatRoomDisplayName(*_state, candidate, _state->read(chatViewerIdProvider).state());
    }
    return std::nullopt;
}

void MoveMessagesPanel::chooseTarget(const QString& targetId)
{
    if (_closed)
        return;
    _s.selectedTarget = targetId;
    refresh();
    spawn(price(), "move preview");
}

void MoveMessagesPanel::setPrivateThread(bool on)
{
    if (_closed)
        return;
    _s.privateThread = on;
    refresh();
    spawn(price(), "move preview");
}

void MoveMessagesPanel::setKeepCopy(bool on)
{
    if (_closed || isNewThread())
        return;
    _s.keepCopy = on;
    refresh();
}

void MoveMessagesPanel::confirm()
{
    if (_closed)
        return;
    spawn(runConfirm(), "move messages");
}

void MoveMessagesPanel::cancel()
{
    closePanel();
}

void MoveMessagesPanel::closePanel()
{
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closed();
    dismissPanelRouteOf(this);
}

void MoveMessagesPanel::roomsChanged()
{
    _candidates = candidates();
    _picker->setRooms(_candidates);
    refresh();
}

void MoveMessagesPanel::refresh()
{
    const bool newThread = isNewThread();
    _subtitle->setText(subtitleText());
    if (PickMark* mark = newThreadMark())
        mark->setSelected(newThread);
    if (QWidget* row = _newThreadMark ? _newThreadMark->parentWidget() : nullptr)
        row->update();
    _picker->refreshPicks();
    if (_newThreadBox->isHidden() == newThread) {
        _newThreadBox->setVisible(newThread);
        // The sheet follows its content's height.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    _privateRow->setValue(_s.privateThread);
    _keepRow->setValue(_s.keepCopy && !newThread);
    if (newThread) {
        _keepRow->setOnChanged(nullptr);
    } else {
        QPointer<MoveMessagesPanel> self(this);
        _keepRow->setOnChanged([self](bool on) {
            if (self)
                self->setKeepCopy(on);
        });
    }

    AccessPreviewPanelInputs inputs;
    if (_s.preview)
        inputs.preview = mode() == MoveMode::place ? _s.preview->asPlacement() : *_s.preview;
    inputs.loading = _s.previewing;
    inputs.subjectLabel = _messages.size() == 1 ? QStringLiteral("this message") : QStringLiteral("these messages");
    inputs.audienceName = audienceName();
    inputs.directGrant = false;
    inputs.errorText = _s.previewError;
    _preview->setInputs(std::move(inputs));

    if (AppButton* button = confirmButton()) {
        button->setLabel(confirmLabel());
        button->setInteractionEnabled(confirmEnabled());
    }
}

QCoro::Task<void> MoveMessagesPanel::price()
{
    if (!_s.selectedTarget)
        co_return;
    // The title never takes part in the preview.
    const MoveTarget sent = isNewThread() ? MoveTarget(MoveToNewThread{std::nullopt, _s.privateThread})
                                          : MoveTarget(MoveToRoom{*_s.selectedTarget});
    const int generation = ++_s.generation;
    _s.previewing = true;
    _s.preview.reset();
    _s.previewError.reset();
    refresh();

    QPointer<MoveMessagesPanel> self(this);
    const MessageMovePreviewAsk ask = _ask;
    std::optional<AccessPreview> answer;
    std::exception_ptr failure;
    try {
        answer = co_await ask(messageIds(), sent);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer to an older request, or to a closed panel, changes nothing.
    if (!self || self->_closed || generation != self->_s.generation)
        co_return;
    if (failure)
        _s.previewError = movePreviewFailureText(failure);
    else
        _s.preview = answer;
    _s.previewing = false;
    refresh();
}

QCoro::Task<void> MoveMessagesPanel::runConfirm()
{
    const std::optional<MoveTarget> chosen = target();
    if (!chosen || !_s.preview)
        co_return;
    const std::optional<QString> title = destinationTitle();
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(_opener ? _opener.data() : this));
    QPointer<MessageMovesNotifier> moves;
    if (_state->contains(chatProvider))
        moves = &ChatNotifier::of(*_state).actions().messageMoves();
    const MoveMode moveMode = mode();
    // Computed from the preview as received, also when only adding there.
    const bool share = _s.preview->disclosesToAnyone();
    const QList<ChatMessage> messages = _messages;
    const QString fromRoomId = _room.id;
    closePanel();
    // The panel may be gone from here on.
    if (!moves)
        co_return;
    const MessageMovesNotifier::Asked asked
        = co_await moves->moveMessages(share, messages, moveMode, fromRoomId, *chosen, title);
    if (asked.failure)
        moveMessagesReportFailure(snacks, moves, *asked.failure, asked.requestId);
}

QCoro::Task<void> showMoveMessagesSheet(QWidget* context, StateContainer& state, QList<ChatMessage> messages,
                                        ChatRoom room)
{
    AdaptivePanelOptions options;
    options.followContentSize = true;
    co_await showAdaptivePanel<bool>(
        context, moveMessagesPanelBuilder(QPointer<QWidget>(context), &state, std::move(messages), std::move(room)),
        options);
}

} // namespace tolvik
