#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppInput;
class ComputerCommands;

// One open request of a session waiting for the user: an answer field and "Send", or "Approve"
// and "Decline" for a decision. The answer goes through the commands, which drop the request.
class NeedsInputCard : public QWidget
{
    Q_OBJECT

public:
    NeedsInputCard(Json request, ComputerCommands& commands, QWidget* parent = nullptr);

    QString requestId() const;
    bool isDecision() const;
    bool isBusy() const { return _busy; }
    QString answerText() const { return _answer; }
    AppInput* answerField() const { return _field; }

    // What the three controls send.
    void sendAnswer();
    void approve();
    void decline();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildControls();
    void respond(Json response, bool rejected);
    [[nodiscard]] static QCoro::Task<void> runRespond(QPointer<NeedsInputCard> self, Json response, bool rejected);

    Json _request;
    ComputerCommands* _commands;
    QString _answer;
    bool _busy = false;
    QVBoxLayout* _controls;
    AppInput* _field = nullptr;
};

} // namespace tolvik
