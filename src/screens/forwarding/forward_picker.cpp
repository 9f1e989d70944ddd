#include "screens/forwarding/forward_picker.h"

#include "providers/wallet/currency_notifier.h"

#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/threads/thread_titles.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_refusal.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/forwarding/share_sent_moment.h"
#include "providers/chat/rooms/chat_room_display_name.h"

#include <QPointer>

namespace tolvik {

// Names used by the coroutines below; kept out of an anonymous namespace so
// their frames hold no internal-linkage types.
namespace forward_picker_detail {

// An award moved a balance: the window's wallet reads it again.
std::function<void()> forwardPickerWalletRefresh(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    return [container] {
        if (container)
            spawn(container->read(currencyProvider).refreshWallet(), "wallet refresh after an award");
    };
}

constexpr qint64 kMomentWaitMs = 5000;

QCoro::Task<void> forwardPickerSettle(QCoro::Task<QStringList> work, Completer<QStringList> done)
{
    try {
        done.complete(co_await std::move(work));
    } catch (...) {
        done.fail(std::current_exception());
    }
}

// The ids for the confirmation: none after the wait or on a failure (the caller reports it).
QCoro::Task<std::optional<QStringList>> forwardPickerMomentIds(std::function<QCoro::Task<QStringList>()> forwarding)
{
    try {
        co_return co_await withTimeout(forwarding(), kMomentWaitMs);
    } catch (...) {
        co_return std::nullopt; // slow or failed: the confirmation closes unchecked
    }
}

std::optional<QString> forwardPickerUserId(StateContainer& state)
{
    const auto& user = state.read(authProvider).state().user;
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

QString forwardPickerTargetName(StateContainer& state, const ChatRoom& room)
{
    if (room.parentRoomId && !room.parentRoomId->isEmpty())
        return threadListTitle(room);
    return chatRoomDisplayName(state, room, forwardPickerUserId(state));
}

} // namespace forward_picker_detail

const Provider<ValueNotifier<std::shared_ptr<const ForwardScreenOpener>>> forwardScreenProvider{
    "forwardScreenProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const ForwardScreenOpener>>>(nullptr);
    }};

QString forwardFailureMessage(const std::exception_ptr& error)
{
    std::exception_ptr cause = error; // unless it stopped part way, the error itself is the cause
    std::optional<qsizetype> posted;
    if (const auto* stopped = failureAs<ForwardIncomplete>(error)) {
        cause = stopped->cause();
        posted = stopped->posted().size();
    }
    const std::optional<RoomRefusal> refusal = roomRefusalOf(cause);
    const QString base = refusal ? refusal->message : roomSendFailureText(cause, QStringLiteral("forward"));
    if (!posted)
        return base;
    return QStringLiteral("Forwarded %1 %2 before it stopped: ")
               .arg(*posted)
               .arg(*posted == 1 ? QStringLiteral("copy") : QStringLiteral("copies"))
           + base;
}

QString forwardedToText(const QString& name, int targetCount)
{
    QString text = QStringLiteral("Forwarded to ") + name;
    if (targetCount >= 2)
        text += QStringLiteral(" + %1 more").arg(targetCount - 1);
    return text;
}

QCoro::Task<void> showForwardSentMoment(QWidget* context, StateContainer& state,
                                        std::function<QCoro::Task<QStringList>()> forwarding, QList<ChatRoom> targets)
{
    if (!context || targets.isEmpty() || !forwarding)
        co_return;
    const ChatRoom first = targets.first();
    const QString name = forward_picker_detail::forwardPickerTargetName(state, first);
    const bool rewards = state.read(featurePolicyDecisionProvider(AppFeature::knowledgeRewards)).state().available;
    const QPointer<SnackBarHost> messenger = SnackBarHost::forWidget(context);
    const std::shared_ptr<const ForwardScreenOpener> opener = state.read(forwardScreenProvider).state();
    QWidget* avatar = nullptr;
    if (opener && opener->avatar)
        avatar = opener->avatar(state, first, name);
    const int targetCount = int(targets.size());
    const bool landed =
        co_await ShareSentMoment::show(context->window(), avatar, rewards,
                                       forward_picker_detail::forwardPickerMomentIds(forwarding),
                                       forward_picker_detail::forwardPickerWalletRefresh(state),
                                       targetCount - 1, name, &state);
    if (landed || !messenger)
        co_return;
    QStringList ids;
    try {
        ids = co_await forwarding();
    } catch (...) {
        logCaughtFailure(logCategory("chat.forward"), "forwarding after the sent moment", QtInfoMsg);
        co_return; // the caller reports a failed forward
    }
    if (ids.isEmpty() || !messenger)
        co_return;
    messenger->show({forwardedToText(name, targetCount), {}, {}, 2000});
}

QCoro::Task<std::optional<ForwardStart>> pickAndForward(QWidget* context, StateContainer& state, QList<ChatRoom> rooms,
                                                       QString currentRoomId, QList<ChatMessage> messages,
                                                       ForwardSend send, ChatNotifier* chatHolder)
{
    const QPointer<QWidget> shown(context);
    const QPointer<StateContainer> container(&state);
    const std::optional<QString> userId = forward_picker_detail::forwardPickerUserId(state);
    ChatNotifier& chat = chatHolder ? *chatHolder : ChatNotifier::of(state);
    const QPointer<ChatNotifier> chatAlive(&chat);
    const AccountCheck same = accountCheck(state);
    const std::shared_ptr<const ForwardScreenOpener> opener = state.read(forwardScreenProvider).state();
    if (!opener || !opener->open)
        co_return std::nullopt;
    std::optional<QString> current;
    if (!currentRoomId.isEmpty())
        current = currentRoomId;
    const std::optional<ForwardResult> picked =
        co_await opener->open(context, &state, std::move(rooms), current, messages);
    if (!picked || picked->rooms.isEmpty() || !same() || !shown || !container || !chatAlive)
        co_return std::nullopt;
    if (!userId) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(shown))
            snacks->show({QStringLiteral("You must be logged in to forward messages"), {}, {}, 4000,
                          SnackBarTone::failure});
        co_return std::nullopt;
    }
    const ForwardSend forward = send ? std::move(send) : forwardSendOf(*container);
    if (!forward)
        co_return std::nullopt;
    Completer<QStringList> done;
    spawn(forward_picker_detail::forwardPickerSettle(
              forward(chat, std::move(messages), picked->note, *userId, picked->rooms), done),
          "forward messages");
    std::function<QCoro::Task<QStringList>()> forwarding = [done] { return done.task(); };
    spawn(showForwardSentMoment(shown.data(), *container, forwarding, picked->rooms), "forward sent moment");
    co_return ForwardStart{done.task(), same};
}

} // namespace tolvik
