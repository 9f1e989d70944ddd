#include "screens/calls/call_deep_link_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/calls/incoming_call_views.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

CallDeepLinkScreen::CallDeepLinkScreen(CallDeepLinkArgs args, CallDeepLinkPorts ports, QWidget* parent)
    : QWidget(parent)
    , _navigate(ports.navigate)
    , _answers(&ports.answers)
{
    setObjectName(QStringLiteral("callDeepLinkScreen"));
    const CallDeepLinkArgs& shown = args;
    _connecting = new CallConnectingView(shown.callerName, shown.callerId, shown.callerAvatarUrl.value_or(QString()),
                                         shown.video, std::nullopt, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_connecting);
    _card = new IncomingCallCard(this);
    _card->hide();
    IncomingCardInputs inputs;
    inputs.callerName = shown.callerName;
    inputs.callerId = shown.callerId;
    inputs.avatarUrl = shown.callerAvatarUrl;
    inputs.status = incomingCardStatus(false, false);
    _card->setInputs(std::move(inputs));
    _answer = std::make_unique<CallDeepLinkAnswer>(std::move(args), std::move(ports));
    connect(_answer.get(), &CallDeepLinkAnswer::changed, this, &CallDeepLinkScreen::render);
    connect(_card, &IncomingCallCard::acceptRequested, this, [this] { _answer->accept(); });
    connect(_card, &IncomingCallCard::declineRequested, this, [this] { _answer->decline(); });
    connect(_connecting, &CallConnectingView::cancelRequested, this, &CallDeepLinkScreen::endPressed);
}

CallDeepLinkScreen::~CallDeepLinkScreen()
{
    _answer->unmount();
}

void CallDeepLinkScreen::signInChanged()
{
    _answer->signInChanged();
}

void CallDeepLinkScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // After the first frame: the connecting view is on screen before anything is asked.
    QTimer::singleShot(0, this, [this] { spawn(_answer->start(), "answering a call link"); });
}

void CallDeepLinkScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void CallDeepLinkScreen::render()
{
    const bool asking = _answer->phase() == CallDeepLinkAnswer::Phase::asking;
    _card->setVisible(asking);
    if (asking) {
        placeCard();
        _card->raise();
    }
}

void CallDeepLinkScreen::placeCard()
{
    _card->setGeometry(IncomingCallCard::placement(rect(), _card->sizeHint().height()));
}

void CallDeepLinkScreen::endPressed()
{
    // Giving up while the card asks leaves for "/chats" by itself.
    if (_answer->phase() == CallDeepLinkAnswer::Phase::asking) {
        _answer->decline();
        return;
    }
    // An answer in flight is given up, so the call is not joined with nobody to see it.
    if (_answer->phase() == CallDeepLinkAnswer::Phase::answering)
        _answers->abandon(_answer->args().sessionId);
    _answer->unmount();
    if (_navigate)
        _navigate(QStringLiteral("/chats"));
}

namespace {

QWidget* callUnavailablePanel(PanelRoute& route)
{
    route.setDismissible(false);
    auto* text = new ThemedLabel(
        QStringLiteral("This call could not be answered."),
        [] { return AppleTypography::role(AppleTypography::regular(), 13).toFont(); },
        [] { return currentTokens().ink(InkStep::ink70); });
    text->setObjectName(QStringLiteral("callUnavailableText"));
    text->setWordWrap(true);
    auto* ok = new AppButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("callUnavailableOk"));
    ok->setVariant(AppButtonVariant::primary);
    ok->setSize(AppButtonSize::md);
    QPointer<PanelRoute> guard(&route);
    QObject::connect(ok, &AppInteraction::tapped, ok, [guard] {
        if (guard)
            guard->close(true);
    });
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Call unavailable")), text, {ok}, 360, 0,
                                    false, false);
    panel->setObjectName(QStringLiteral("callUnavailablePanel"));
    return panel;
}

} // namespace

QCoro::Task<void> showCallUnavailableDialog(QWidget* context)
{
    AdaptivePanelOptions options;
    options.barrierDismissible = false;
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, callUnavailablePanel, options);
    co_await shown;
}

} // namespace tolvik
