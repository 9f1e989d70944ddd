#include "screens/meetings/start_meeting_button.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meeting_capture_controls.h"
#include "providers/meetings/meeting_screen_ports.h"
#include "providers/state/state_container.h"
#include "screens/meetings/instant_meeting_dialog.h"
#include "utils/async/spawn.h"
#include "widgets/meetings/start_meeting_options.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"

#include <QPointer>

namespace tolvik {

QWidget* startMeetingOptionsFor(StateContainer& state, std::function<void()> closePanel, QWidget* owner,
                                InstantMeetingDialog::OpenCall openCall)
{
    auto* options = new StartMeetingOptions;
    auto& available = state.read(isMeetingCaptureAvailableProvider);
    options->setCaptureAvailable(available.state());
    QObject::connect(&available, &StateNotifierBase::changed, options,
                     [options, &available] { options->setCaptureAvailable(available.state()); });
    followLiveCapture(state, options, [options](bool recording) { options->setRecording(recording); });
    QPointer<StateContainer> window(&state);
    QPointer<QWidget> where(owner);
    QObject::connect(options, &StartMeetingOptions::onlineChosen, options, [closePanel, window, where, openCall] {
        closePanel();
        if (window && where)
            spawn(InstantMeetingDialog::show(where, *window, openCall), "instant meeting");
    });
    QObject::connect(options, &StartMeetingOptions::inPersonChosen, options, [closePanel, where] {
        closePanel();
        MeetingCaptureControls::recordInPerson(where);
    });
    return options;
}

StartMeetingButton::StartMeetingButton(StateContainer& state, InstantMeetingDialog::OpenCall openCall, bool compact,
                                       QWidget* parent)
    : AppButton(compact ? QString() : QStringLiteral("Start meeting"), parent), _state(state), _openCall(std::move(openCall))
{
    setObjectName(QStringLiteral("startMeetingButton"));
    setVariant(AppButtonVariant::outline);
    if (compact) {
        setSize(AppButtonSize::iconSm);
        setIcon(0xE1A5); // video
    } else {
        setSize(AppButtonSize::sm);
        setTrailingIcon(0xE06D); // chevron-down
    }
    setAccessibleName(QStringLiteral("Start meeting"));
    setTooltip(QStringLiteral("Start meeting"));
    connect(this, &AppButton::tapped, this, &StartMeetingButton::openOptions);
}

void StartMeetingButton::openOptions()
{
    QPointer<StartMeetingButton> self(this);
    StateContainer* state = &_state;
    spawn(
        [](QPointer<StartMeetingButton> owner, StateContainer* window, InstantMeetingDialog::OpenCall openCall) -> QCoro::Task<void> {
            if (!owner)
                co_return;
            auto job = [owner, window, openCall](PanelRoute& route) -> QWidget* {
                PanelRoute* target = &route;
                QWidget* body = startMeetingOptionsFor(*window, [target] { target->dismiss(); }, owner, openCall);
                return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Start meeting")), body, {}, 360, 0, false, true);
            };
            co_await showAdaptivePanel<bool>(owner, std::move(job));
        }(self, state, _openCall),
        "start meeting options");
}

} // namespace tolvik
