#include "screens/community/pulse_sources_binding.h"

#include "models/work/work_ref.h"
#include "providers/chat/composer/composer_router.h"
#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/community/pulse_update_parts.h"
#include "widgets/shell/work_ref_opener.h"

#include <QPointer>

namespace tolvik {

namespace {

constexpr qint64 kPulseAskFailMs = 4000;

void pulseAskFailed(const QPointer<SnackBarHost>& snacks)
{
    if (snacks)
        snacks->show({QStringLiteral("Couldn't reach Wendo. Please retry."), {}, {}, kPulseAskFailMs});
}

QCoro::Task<void> pulseAsk(QPointer<PulseSourcesButtons> buttons, PulseAskSend send, QString text)
{
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(buttons));
    buttons->setSending(text);
    try {
        ComposerSent sent = co_await send(text);
        // The post itself may fail later; the room opens meanwhile.
        spawn(
            [](Completer<void> posted, QPointer<SnackBarHost> snacks) -> QCoro::Task<void> {
                try {
                    co_await posted.task();
                } catch (const ComposerSendException&) {
                    pulseAskFailed(snacks);
                }
            }(sent.posted, snacks),
            "pulse: the ask's delivery");
        if (buttons) {
            WorkRef room;
            room.kind = WorkRefKind::room;
            room.id = sent.roomId;
            openWorkRef(buttons, room);
        }
    } catch (const ComposerSendException&) {
        pulseAskFailed(snacks);
    } catch (...) {
        if (buttons)
            buttons->setSending(std::nullopt);
        throw;
    }
    if (buttons)
        buttons->setSending(std::nullopt);
}

} // namespace

PulseAskSend pulseAskThroughRouter(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    return [guard](QString text) -> QCoro::Task<ComposerSent> {
        if (!guard)
            throw ComposerSendException(QStringLiteral("Couldn't reach Wendo."));
        const std::shared_ptr<ComposerRouter> router = ChatNotifier::of(*guard).actions().composerRouting().router();
        co_return co_await router->send(std::move(text));
    };
}

void bindPulseSourcesButtons(PulseSourcesButtons* buttons, PulseAskSend send)
{
    QPointer<PulseSourcesButtons> guard(buttons);
    QObject::connect(buttons, &PulseSourcesButtons::askRequested, buttons, [guard, send](const QString& text) {
        if (guard && !guard->sending())
            spawn(pulseAsk(guard, send, text), "pulse: ask for sources");
    });
}

} // namespace tolvik
