#pragma once

#include "models/calls/call_engine.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class CallConnectingView;
class IncomingCallCard;
class IncomingCallFullView;

// What an incoming-call screen asks of the account when the user acts on a ring.
class IncomingRingActions
{
public:
    virtual ~IncomingRingActions() = default;
    // Holds the ring's held call when given, answers, and opens the call on a joinable answer
    // while `stillWanted` holds.
    [[nodiscard]] virtual QCoro::Task<AcceptOutcome> accept(IncomingRing ring, std::function<bool()> stillWanted) = 0;
    virtual void decline(const QString& sessionId) = 0;
    // Gives up the answer in flight and forgets the ring.
    virtual void cancelAnswer(const QString& sessionId) = 0;
};

// The view of one incoming ring: the compact card (the in-app ring) or the full screen, and
// while an answer is in flight "Connecting..." (the card) or the connecting view (the full
// screen). It asks to be closed when the answer cannot go on.
class IncomingCallScreen : public QWidget
{
    Q_OBJECT
public:
    IncomingCallScreen(IncomingRing ring, bool cardForm, std::shared_ptr<IncomingRingActions> actions,
                       QString selfId, QWidget* parent = nullptr);
    ~IncomingCallScreen() override;

    const IncomingRing& ring() const { return _ring; }
    bool answering() const { return _answering; }
    IncomingCallCard* card() const { return _card; }
    IncomingCallFullView* fullView() const { return _full; }
    CallConnectingView* connectingView() const { return _connecting; }

    void acceptCall();
    void declineCall();
    void cancelAnswer();

Q_SIGNALS:
    // The screen is done; its host removes it.
    void closeRequested();
    // A message for the user ("Failed to join call: ...").
    void messageRequested(const QString& text);

private:
    [[nodiscard]] QCoro::Task<void> runAccept();
    // True when a host took the close.
    bool popSelf();
    void render();

    IncomingRing _ring;
    bool _cardForm;
    std::shared_ptr<IncomingRingActions> _actions;
    QString _selfId;
    bool _answering = false;
    IncomingCallCard* _card = nullptr;
    IncomingCallFullView* _full = nullptr;
    CallConnectingView* _connecting = nullptr;
    AliveToken _alive;
};

// The facts of a ring as the ring's views read them.
struct IncomingCallFacts;
IncomingCallFacts incomingCallFactsOf(const IncomingRing& ring, const QString& selfId);

} // namespace tolvik
