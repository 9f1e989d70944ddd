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
    MessageInputState::Callbacks callbacks;
    callbacks.onSendMessage = [self](QString text, MessageType type, RoomSendOptions options) {
        if (self)
            self->sendFromComposer(std::move(text), type, std::move(options));
    };
    callbacks.onReplyCleared = [self] {
        if (self && self->_composerArea->_replyTarget)
            self->_composerArea->_replyTarget->setReplyingTo(std::nullopt);
    };
    callbacks.openPendingThread = [self](ChatMessage source, bool privateThread) {
        if (self)
            self->_composerArea->openPendingThreadFrom(source, privateThread);
    };
    // A voice note or file handed over before its upload ended: its pending row gets the address and goes out.
    callbacks.onPendingUploaded = [self](QString pendingId, QString fileUrl, QString fileName, qint64 fileSize) {
        if (self && self->hasChatHolder())
            spawn(ChatNotifier::of(self->_state).actions().sends().replacePendingMessageAndSend(pendingId, fileUrl, fileName,
                                                                                       fileSize),
                  "complete a pending upload");
    };
    return callbacks;
}

RoomComposerArea::RoomComposerArea(ChatDetailScreen& screen) : _screen(screen)
{
}

void RoomComposerArea::completeComposerDeps(MessageInputState::Deps& deps)
{
    if (deps.startThreadAndSend || !_screen.hasChatHolder())
        return;
    QPointer<ChatDetailScreen> self(&_screen);
    StateContainer* container = &_screen._state;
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
    _replyBar = new ComposerReplyBar(chatMediaServicesOf(_screen._state));
    connect(_replyBar, &ComposerReplyBar::cancelled, this, [this] {
        if (_replyTarget)
            _replyTarget->setReplyingTo(std::nullopt);
    });
    _replyBar->hide();
    _threadToggle = new StartThreadToggle;
    _threadToggle->hide();
    _screen._composer->input()->addAboveComposer(_replyBar);
    _screen._composer->input()->addAboveComposer(_threadToggle);
    connect(_replyTarget, &ComposerReplyTarget::changed, this, [this] { refreshReplyTarget(); });
    if (_screen.hasChatHolder())
        followComposeRequests(*_screen._composer->inputState(), _screen._state);
}

void RoomComposerArea::refreshReplyTarget()
{
    const std::optional<ChatMessage>& target = _replyTarget->replyTarget();
    if (target)
        _replyBar->setTarget(*target);
    _replyBar->setVisible(target.has_value());
    std::optional<StartThreadToggleModel> toggle;
    std::optional<ChatMessage> threadSource;
    if (_screen._shown) {
        toggle = _replyTarget->startThreadToggleIn(*_screen._shown);
        threadSource = _replyTarget->threadSourceIn(*_screen._shown);
    }
    if (toggle)
        _threadToggle->setModel(*toggle);
    _threadToggle->setVisible(toggle.has_value());
    _screen._composer->inputState()->sends().setThreadSource(std::move(threadSource), _replyTarget->startThreadPrivate());
    _screen._composer->input()->setReplyToMessageId(target ? std::optional<QString>(target->id) : std::nullopt);
}

void RoomComposerArea::openPendingThreadFrom(const ChatMessage& source, bool privateThread)
{
    if (!_screen._shown)
        return;
    const std::optional<QString> userId = _screen._state.read(chatViewerIdProvider).state();
    if (!userId)
        return;
    const ChatRoom thread = buildPendingThreadRoom(*userId, *_screen._shown, privateThread, source, Clock::instance().now());
    spawn(ThreadNavigator(_screen._state).openNew(QPointer<QWidget>(&_screen), thread, source), "open pending thread");
}

} // namespace tolvik
