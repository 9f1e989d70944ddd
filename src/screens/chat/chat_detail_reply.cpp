#include "screens/chat/room_composer_area.h"

#include "screens/chat/chat_detail_screen.h"

#include "models/chat/rooms/pending_rooms.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/composer/message_input_binding.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/composer/composer_reply_bar.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/chat/threads/start_thread_toggle.h"

namespace tolvik {

MessageInputState::Callbacks RoomComposerArea::composerCallbacks()
{
    QPointer<ChatDetailScreen> self(&_screen);
    QPointer<RoomComposerArea> area(this);
    MessageInputState::Callbacks callbacks;
    callbacks.onSendMessage = [self](QString text, MessageType type, RoomSendOptions options) {
        if (self)
            self->sendFromComposer(std::move(text), type, std::move(options));
    };
    callbacks.onReplyCleared = [area] {
        if (area && area->_replyTarget)
            area->_replyTarget->setReplyingTo(std::nullopt);
    };
    callbacks.openPendingThread = [area](ChatMessage source, bool privateThread) {
        if (area)
            area->openPendingThreadFrom(source, privateThread);
    };
    // A voice note or file handed over before its upload ended: its pending row gets the address and goes out.
    callbacks.onPendingUploaded = [area](QString pendingId, QString fileUrl, QString fileName, qint64 fileSize) {
        if (area && area->_screen.hasChatHolder())
            spawn(ChatNotifier::of(area->_state).actions().sends().replacePendingMessageAndSend(pendingId, fileUrl, fileName,
                                                                                       fileSize),
                  "complete a pending upload");
    };
    return callbacks;
}

RoomComposerArea::RoomComposerArea(ChatDetailScreen& screen, StateContainer& state, ChatDetailEnv& env)
    : _screen(screen), _state(state), _env(env)
{
}

void RoomComposerArea::buildReplyTarget()
{
    _replyTarget = new ComposerReplyTarget(_state, &_screen);
}

void RoomComposerArea::completeComposerDeps(MessageInputState::Deps& deps)
{
    if (deps.startThreadAndSend || !_screen.hasChatHolder())
        return;
    QPointer<ChatDetailScreen> self(&_screen);
    StateContainer* container = &_state;
    deps.startThreadAndSend = [self, container](ChatMessage source,
                                                std::function<QCoro::Task<void>(QString)> sendInto,
                                                std::function<void(const ChatRoom&)> opened,
                                                bool isPrivate) -> QCoro::Task<std::optional<QString>> {
        // The files leave the composer first, then the thread opens where the navigator puts it.
        auto onThread = [self, container, opened](const ChatRoom& room) {
            if (opened)
                opened(room);
            if (self)
                spawn(ThreadNavigator(*container).open(QPointer<QWidget>(self.data()), room), "open new thread");
        };
        return ChatNotifier::of(*container).actions().threadStarter().startThreadAndSend(
            std::move(source), std::move(sendInto), std::move(onThread), isPrivate);
    };
}

void RoomComposerArea::wireReplyTarget()
{
    _replyBar = new ComposerReplyBar(chatMediaServicesOf(_state));
    connect(_replyBar, &ComposerReplyBar::cancelled, this, [this] {
        if (_replyTarget)
            _replyTarget->setReplyingTo(std::nullopt);
    });
    _replyBar->hide();
    _threadToggle = new StartThreadToggle;
    _threadToggle->hide();
    _screen.composer()->input()->addAboveComposer(_replyBar);
    _screen.composer()->input()->addAboveComposer(_threadToggle);
    connect(_replyTarget, &ComposerReplyTarget::changed, this, [this] { refreshReplyTarget(); });
    if (_screen.hasChatHolder())
        followComposeRequests(*_screen.composer()->inputState(), _state);
}

void RoomComposerArea::refreshReplyTarget()
{
    const std::optional<ChatMessage>& target = _replyTarget->replyTarget();
    if (target)
        _replyBar->setTarget(*target);
    _replyBar->setVisible(target.has_value());
    std::optional<StartThreadToggleModel> toggle;
    std::optional<ChatMessage> threadSource;
    if (const std::optional<ChatRoom> shown = _screen.shownRoom()) {
        toggle = _replyTarget->startThreadToggleIn(*shown);
        threadSource = _replyTarget->threadSourceIn(*shown);
    }
    if (toggle)
        _threadToggle->setModel(*toggle);
    _threadToggle->setVisible(toggle.has_value());
    _screen.composer()->inputState()->sends().setThreadSource(std::move(threadSource), _replyTarget->startThreadPrivate());
    _screen.composer()->input()->setReplyToMessageId(target ? std::optional<QString>(target->id) : std::nullopt);
}

void RoomComposerArea::openPendingThreadFrom(const ChatMessage& source, bool privateThread)
{
    const std::optional<ChatRoom> shown = _screen.shownRoom();
    if (!shown)
        return;
    const std::optional<QString> userId = _state.read(chatViewerIdProvider).state();
    if (!userId)
        return;
    const ChatRoom thread = buildPendingThreadRoom(*userId, *shown, privateThread, source, Clock::instance().now());
    spawn(ThreadNavigator(_state).openNew(QPointer<QWidget>(&_screen), thread, source), "open pending thread");
}

} // namespace tolvik
