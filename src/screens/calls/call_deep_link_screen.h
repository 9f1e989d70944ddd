#pragma once

#include "providers/calls/call_deep_link.h"

#include <QWidget>

#include <memory>

namespace tolvik {

class CallConnectingView;
class IncomingCallCard;

// The page of a "/call/:sessionId" link: the connecting view of the caller the link names,
// and while the answer asks for consent the ring card over it. The answer starts after the
// first frame; the connecting view's end button gives it up for "/chats".
class CallDeepLinkScreen : public QWidget
{
    Q_OBJECT

public:
    CallDeepLinkScreen(CallDeepLinkArgs args, CallDeepLinkPorts ports, QWidget* parent = nullptr);
    ~CallDeepLinkScreen() override;

    CallDeepLinkAnswer& answer() const { return *_answer; }
    CallConnectingView* connectingView() const { return _connecting; }
    IncomingCallCard* card() const { return _card; }
    // Tells the answer of a sign-in state change.
    void signInChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void placeCard();
    void endPressed();

    std::unique_ptr<CallDeepLinkAnswer> _answer;
    std::function<void(const QString&)> _navigate;
    CallAnswerCoordinator* _answers;
    CallConnectingView* _connecting = nullptr;
    IncomingCallCard* _card = nullptr;
    bool _started = false;
};

// The "Call unavailable" dialog over the window of `context`; only "OK" closes it.
[[nodiscard]] QCoro::Task<void> showCallUnavailableDialog(QWidget* context);

} // namespace tolvik
