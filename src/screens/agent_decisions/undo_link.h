#pragma once

#include "models/agents/approval_outcome.h"
#include "models/chat/agents/decision_items.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class StateContainer;

// A quiet link under an agent message that undoes what the agent already
// did; once answered (here or elsewhere) it reads the outcome instead.
class UndoLink : public QWidget
{
    Q_OBJECT

public:
    UndoLink(StateContainer& state, QString messageId, ApprovalItem item, QWidget* parent = nullptr);
    ~UndoLink() override;

    // What a tap does: nothing while busy or before arming.
    void press();
    bool armed() const { return _armed; }
    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    // The text shown: the link's label or the stored outcome.
    QString text() const;

private:
    void render();
    QCoro::Task<void> undo(ApprovalChoice choice);
    const ApprovalChoice* choice() const;

    StateContainer& _state;
    QString _messageId;
    ApprovalItem _item;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<TimerHandle> _armTimer;
    bool _armed = true;
    AliveToken _alive;
    QWidget* _content = nullptr;
    QString _text;
    std::optional<ItemDecision> _seen;
};

} // namespace tolvik
