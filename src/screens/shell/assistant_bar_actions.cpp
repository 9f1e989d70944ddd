#include "screens/shell/assistant_bar_actions.h"

#include "providers/assistant/assistant_home_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meeting_capture_controls.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QUuid>
#include <QWidget>

namespace tolvik {
namespace {

constexpr char32_t kAssistantBarRecordGlyph = 0xE118;
constexpr char32_t kAssistantBarUploadGlyph = 0xE13D;

const QString& assistantBarBackInBar()
{
    static const QString suffix = QStringLiteral(" It is back in the bar.");
    return suffix;
}

} // namespace

// The values fixed when the user sends, used by the whole send road and its retry.
struct AssistantBarActions::Captured
{
    QString text;
    std::optional<WendoBarDraftKey> key;
    bool railShown = false;
    bool narrow = false;
    QPointer<SnackBarHost> host;
    std::optional<QString> author;
};

AssistantBarActions::AssistantBarActions(StateContainer& state, Env env, QObject* parent)
    : QObject(parent), _state(state), _env(std::move(env))
{
}

AssistantBarActions::~AssistantBarActions()
{
    _alive.invalidate();
}

AssistantBarActions* AssistantBarActions::forWindow(StateContainer& state, QWidget* layout)
{
    return new AssistantBarActions(state, windowEnv(state, layout), layout);
}

AssistantBarActions::Env AssistantBarActions::windowEnv(StateContainer& state, QWidget* layout)
{
    QPointer<StateContainer> container(&state);
    QPointer<QWidget> owner(layout);
    Env env;
    env.knownAssistantRoomId = [container]() -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        if (const std::optional<ChatRoom> room = container->read(assistantHomeRoomProvider).state())
            return room->id;
        return container->read(rememberedAssistantHomeIdProvider).state();
    };
    env.assistantRoomId = [known = env.knownAssistantRoomId]() -> QCoro::Task<std::optional<QString>> {
        co_return known();
    };
    env.reloadAssistantHome = [container]() -> QCoro::Task<std::optional<QString>> {
        if (!container)
            co_return std::nullopt;
        co_return co_await retryAssistantHome(*container);
    };
    env.signedInUserId = [container]() -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        const AppAuthState& auth = container->read(authProvider).state();
        return auth.isAuthenticated && auth.user ? std::optional<QString>(auth.user->id) : std::nullopt;
    };
    env.snackBarHost = [owner]() -> SnackBarHost* { return owner ? SnackBarHost::forWidget(owner) : nullptr; };
    env.selectChat = [container](QString roomId) -> QCoro::Task<void> {
        if (container)
            container->read(chatSelectHookProvider).selectChat(roomId);
        co_return;
    };
    env.openInRail = [container](const QString& roomId) {
        if (!container)
            return;
        summonChatRail(*container);
        container->read(chatSelectHookProvider).selectChat(roomId);
    };
    env.railDraftRoomId = [container]() -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        const std::optional<ChatRoom> draft = container->read(railDraftNodeProvider).state();
        return draft ? std::optional<QString>(draft->id) : std::nullopt;
    };
    env.setComposerDraft = [container](const QString& roomId, const QString& text) {
        if (container)
            container->read(draftsNotifierProvider).setText(roomId, text);
    };
    env.routedSend = [container](QString text, QStringList openDraftIds) -> QCoro::Task<ComposerSent> {
        if (!container)
            throw ComposerSendException(QStringLiteral("Couldn't reach Wendo."));
        // The open drafts by id: the rail's draft node, else the listed room.
        QList<ChatRoom> drafts;
        const std::optional<ChatRoom> railDraft = container->read(railDraftNodeProvider).state();
        const QList<ChatRoom>& listed = container->read(roomsNotifierProvider).state().chatRooms;
        for (const QString& id : openDraftIds) {
            if (railDraft && railDraft->id == id) {
                drafts.append(*railDraft);
                continue;
            }
            for (const ChatRoom& room : listed) {
                if (room.id == id) {
                    drafts.append(room);
                    break;
                }
            }
        }
        const std::shared_ptr<ComposerRouter> router = ChatNotifier::of(*container).actions().composerRouting().router();
        co_return co_await router->send(std::move(text), std::move(drafts));
    };
    env.canSendIn = [container](const QString&, const QString& authorId) {
        return container && !authorSessionEnding(*container, authorId);
    };
    env.sendText = [container](QString roomId, QString text) -> QCoro::Task<bool> {
        if (!container)
            co_return false;
        try {
            co_await ChatNotifier::of(*container).actions().sends().queueTextInRoom(
                roomId, text, QUuid::createUuid().toString(QUuid::WithoutBraces));
        } catch (const SendStateError&) {
            co_return false;
        }
        co_return true;
    };
    env.canRecordMeetings = [container] { return container && container->read(isMeetingCaptureAvailableProvider).state(); };
    env.captureLive = [] { return MeetingCaptureControls::isCapturing(); };
    env.stopCapture = [] { MeetingCaptureControls::stop(); };
    env.recordMeetingInPerson = [owner] { MeetingCaptureControls::recordInPerson(owner); };
    env.pickRecordingToUpload = [] { return MeetingCaptureControls::pickRecordingToUpload(); };
    // While the content is narrow the room opens as a page over the window, whatever the window's
    // own width: from 768 points the bar shows, yet a side panel may still leave too little room.
    env.pushRoomPage = [owner, container](const QString& roomId) {
        QWidget* window = owner ? owner->window() : nullptr;
        RouterView* router = window ? window->findChild<RouterView*>() : nullptr;
        if (router && container)
            ChatDetailPage::open(*router, *container, roomId);
    };
    return env;
}

QCoro::Task<std::optional<QString>> AssistantBarActions::findAssistantRoom()
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> roomId;
    if (_env.assistantRoomId) {
        auto known = _env.assistantRoomId();
        roomId = co_await std::move(known);
    }
    // A home not read yet (or lost) is read again before the action gives up.
    if (!roomId && alive.isAlive() && _env.reloadAssistantHome) {
        auto reload = _env.reloadAssistantHome();
        roomId = co_await std::move(reload);
    }
    if (roomId || !alive.isAlive())
        co_return roomId;
    if (SnackBarHost* host = _env.snackBarHost ? _env.snackBarHost() : nullptr)
        host->show({QStringLiteral("Couldn't reach Wendo. Check your connection."), {}, {}, 3000});
    co_return std::nullopt;
}

std::optional<QString> AssistantBarActions::currentUser() const
{
    return _env.signedInUserId ? _env.signedInUserId() : std::nullopt;
}

QCoro::Task<void> AssistantBarActions::sendWendoMessage(QString text, std::optional<WendoBarDraftKey> key, bool narrow)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> author = currentUser();
    auto find = findAssistantRoom();
    const std::optional<QString> roomId = co_await std::move(find);
    if (!roomId || !alive.isAlive() || currentUser() != author || !author)
        co_return;
    if (!_env.sendText || (_env.canSendIn && !_env.canSendIn(*roomId, *author)))
        co_return;
    if (_env.selectChat) {
        auto select = _env.selectChat(*roomId);
        co_await std::move(select);
    }
    auto send = _env.sendText(*roomId, text);
    const bool accepted = co_await std::move(send);
    if (!accepted || !alive.isAlive())
        co_return;
    if (key)
        _state.read(wendoBarDraftProvider(*key)).clearAfterAcceptedSend();
    if (narrow && currentUser() == author && _env.pushRoomPage)
        _env.pushRoomPage(*roomId);
}

QCoro::Task<void> AssistantBarActions::sendRoutedMessage(QString text, std::optional<WendoBarDraftKey> key,
                                                         bool railShown, bool narrow)
{
    const AliveGuard alive = _alive.guard();
    ++_pendingBarSends;
    if (_pendingChanged)
        _pendingChanged();
    auto captured = std::make_shared<Captured>();
    captured->text = text;
    captured->key = key;
    captured->railShown = railShown;
    captured->narrow = narrow;
    captured->host = _env.snackBarHost ? _env.snackBarHost() : nullptr;
    captured->author = currentUser();
    const std::optional<QString> linkedThread = _env.linkedColumnThreadId ? _env.linkedColumnThreadId() : std::nullopt;
    const std::optional<QString> railDraft =
        railShown && _env.railDraftRoomId ? _env.railDraftRoomId() : std::nullopt;

    std::exception_ptr failure;
    try {
        QStringList openDrafts;
        if (linkedThread)
            openDrafts.append(*linkedThread);
        if (railDraft)
            openDrafts.append(*railDraft);
        if (!_env.routedSend)
            throw std::runtime_error("no composer routing");
        auto send = _env.routedSend(text, openDrafts);
        ComposerSent sent = co_await std::move(send);
        if (alive.isAlive()) {
            watchDelivery(sent, captured);
            if (currentUser() == captured->author) {
                auto open = openBarSend(std::move(sent), linkedThread, narrow);
                co_await std::move(open);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.isAlive())
        co_return;
    std::exception_ptr reportFailure;
    if (failure) {
        try {
            barSendFailed(failure, captured);
        } catch (...) {
            reportFailure = std::current_exception();
        }
    }
    --_pendingBarSends;
    if (_pendingChanged)
        _pendingChanged();
    if (reportFailure)
        std::rethrow_exception(reportFailure);
}

void AssistantBarActions::watchDelivery(ComposerSent sent, std::shared_ptr<const Captured> captured)
{
    QPointer<AssistantBarActions> self(this);
    spawn([](QPointer<AssistantBarActions> actions, Completer<void> delivery,
             std::shared_ptr<const Captured> values) -> QCoro::Task<void> {
        try {
            auto outcome = delivery.task();
            co_await std::move(outcome);
        } catch (const BrokenPromiseError&) {
            // The sender dropped it without an outcome: nothing to report.
        } catch (...) {
            if (actions)
                actions->barSendFailed(std::current_exception(), values);
        }
    }(self, sent.posted, std::move(captured)),
          "bar send delivery");
}

void AssistantBarActions::barSendFailed(std::exception_ptr error, std::shared_ptr<const Captured> captured)
{
    if (!_alive.isAlive() || !captured->author || currentUser() != captured->author)
        return;
    if (captured->key)
        restoreBarDraft(*captured->key, captured->text);
    QString message;
    bool notSeated = false;
    if (const auto* unseated = failureAs<ComposerNotSeated>(error)) {
        message = unseated->message();
        notSeated = true;
    } else if (const auto* refusal = failureAs<ComposerSendException>(error)) {
        message = refusal->message() + assistantBarBackInBar();
    } else {
        message = QStringLiteral("Couldn't send it.") + assistantBarBackInBar();
    }
    if (!captured->host)
        return;
    SnackBarRequest notice;
    notice.text = message;
    if (notSeated) {
        notice.durationMs = 4000;
    } else {
        notice.durationMs = 0;
        notice.actionLabel = QStringLiteral("Retry");
        QPointer<AssistantBarActions> self(this);
        notice.onAction = [self, captured] {
            if (!self || self->currentUser() != captured->author)
                return;
            if (captured->key)
                self->takeBarDraftIfUnchanged(*captured->key, captured->text);
            spawn(self->sendRoutedMessage(captured->text, captured->key, captured->railShown, captured->narrow),
                  "bar send retry");
        };
    }
    captured->host->show(std::move(notice));
}

void AssistantBarActions::restoreBarDraft(const WendoBarDraftKey& key, const QString& text)
{
    WendoBarDraftNotifier& drafts = _state.read(wendoBarDraftProvider(key));
    const QString current = drafts.state();
    const QString trimmed = current.trimmed();
    const QString next = !trimmed.isEmpty() && trimmed != text ? text + QLatin1Char('\n') + current : text;
    drafts.setText(next);
}

void AssistantBarActions::takeBarDraftIfUnchanged(const WendoBarDraftKey& key, const QString& text)
{
    WendoBarDraftNotifier& drafts = _state.read(wendoBarDraftProvider(key));
    if (drafts.state().trimmed() == text)
        drafts.clearAfterAcceptedSend();
}

void AssistantBarActions::handoffWendoDraft(const std::optional<WendoBarDraftKey>& key)
{
    const std::optional<QString> roomId = _env.knownAssistantRoomId ? _env.knownAssistantRoomId() : std::nullopt;
    if (!roomId || !key || !_env.setComposerDraft)
        return;
    const QString draft = _state.read(wendoBarDraftProvider(*key)).state();
    if (!draft.isEmpty())
        _env.setComposerDraft(*roomId, draft);
}

QCoro::Task<void> AssistantBarActions::openBarSend(ComposerSent sent, std::optional<QString> linkedThread, bool narrow)
{
    const AliveGuard alive = _alive.guard();
    if (linkedThread && sent.draftId == linkedThread) {
        if (!_env.roomById)
            co_return;
        auto find = _env.roomById(sent.roomId);
        const std::optional<ChatRoom> room = co_await std::move(find);
        if (room && alive.isAlive() && _env.showInLinkedColumn)
            _env.showInLinkedColumn(*room);
        co_return;
    }
    if (narrow) {
        if (_env.pushRoomPage)
            _env.pushRoomPage(sent.roomId);
        co_return;
    }
    if (_env.openInRail)
        _env.openInRail(sent.roomId);
}

QCoro::Task<void> AssistantBarActions::openWendoDesktop()
{
    const AliveGuard alive = _alive.guard();
    auto find = findAssistantRoom();
    const std::optional<QString> roomId = co_await std::move(find);
    if (roomId && alive.isAlive() && _env.selectChat) {
        auto select = _env.selectChat(*roomId);
        co_await std::move(select);
    }
}

QCoro::Task<void> AssistantBarActions::openWendoMobile()
{
    const AliveGuard alive = _alive.guard();
    auto find = findAssistantRoom();
    const std::optional<QString> roomId = co_await std::move(find);
    if (!roomId || !alive.isAlive())
        co_return;
    if (_env.selectChat) {
        auto select = _env.selectChat(*roomId);
        co_await std::move(select);
    }
    if (alive.isAlive() && _env.pushRoomPage)
        _env.pushRoomPage(*roomId);
}

QCoro::Task<void> AssistantBarActions::openWendoSurface(bool asPage)
{
    auto open = asPage ? openWendoMobile() : openWendoDesktop();
    co_await std::move(open);
}

bool AssistantBarActions::canRecordMeetings() const
{
    return _env.canRecordMeetings && _env.canRecordMeetings();
}

void AssistantBarActions::handleRecordingButtonPress()
{
    if (_env.captureLive && _env.captureLive()) {
        if (_env.stopCapture)
            _env.stopCapture();
        return;
    }
    if (canRecordMeetings() && _env.recordMeetingInPerson)
        _env.recordMeetingInPerson();
}

QCoro::Task<void> AssistantBarActions::handleUploadAudioFile()
{
    const AliveGuard alive = _alive.guard();
    if (!_env.pickRecordingToUpload)
        co_return;
    std::exception_ptr failure;
    try {
        auto pick = _env.pickRecordingToUpload();
        co_await std::move(pick);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive.isAlive())
        co_return;
    if (SnackBarHost* host = _env.snackBarHost ? _env.snackBarHost() : nullptr)
        host->show({QStringLiteral("Could not open the file picker: ") + exceptionText(failure), {}, {}, 4000});
}

void AssistantBarActions::showRecordingOptions(QWidget* control)
{
    const bool live = _env.captureLive && _env.captureLive();
    if (live || !control || !control->window() || control->width() <= 0 || control->height() <= 0) {
        handleRecordingButtonPress();
        return;
    }
    QPointer<AssistantBarActions> self(this);
    AnchoredMenuOptions options;
    options.width = 220;
    options.inPlace = true;
    // The menu hangs on a transparent stand-in over the control and goes when it closes.
    auto* menu = new AnchoredMenu(
        [control](AnchoredMenuController&) -> QWidget* {
            auto* anchor = new QWidget;
            anchor->setFixedSize(control->size());
            anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
            return anchor;
        },
        [self](AnchoredMenuController& controller) {
            auto row = [&controller](const QString& label, char32_t icon, std::function<void()> act) {
                auto* item = new AppMenuItem(label, icon);
                item->setObjectName(label == u"Record meeting" ? QStringLiteral("recordingOptionRecord")
                                                                : QStringLiteral("recordingOptionUpload"));
                item->setFixedHeight(static_cast<int>(kMenuRowHeight));
                QObject::connect(item, &AppInteraction::tapped, item, [&controller, act] {
                    controller.close();
                    act();
                });
                return static_cast<QWidget*>(item);
            };
            return QList<QWidget*>{
                row(QStringLiteral("Record meeting"), kAssistantBarRecordGlyph,
                    [self] {
                        if (self)
                            self->handleRecordingButtonPress();
                    }),
                row(QStringLiteral("Upload a recording"), kAssistantBarUploadGlyph, [self] {
                    if (self)
                        spawn(self->handleUploadAudioFile(), "upload a recording");
                })};
        },
        options, control);
    menu->setObjectName(QStringLiteral("recordingOptionsMenu"));
    menu->setGeometry(control->rect());
    menu->show();
    QObject::connect(menu, &AnchoredMenu::openChanged, menu, [menu](bool open) {
        if (!open)
            menu->deleteLater();
    });
    menu->open();
}

QCoro::Task<void> AssistantBarActions::startScreenRecordingForWendo()
{
    const AliveGuard alive = _alive.guard();
    auto find = findAssistantRoom();
    const std::optional<QString> roomId = co_await std::move(find);
    if (roomId && alive.isAlive() && _env.startScreenRecording)
        _env.startScreenRecording(*roomId);
}

} // namespace tolvik
