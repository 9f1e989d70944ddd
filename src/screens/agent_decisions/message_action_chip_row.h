#pragma once

#include "models/chat/composer/message_attachments.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class DecisionCard;
class StateContainer;

// Everything under an agent message that carries action buttons: the
// decision card for what still waits on the user, an undo link per action the
// agent already carried out, and "open" chips that go to a place in the app.
// Unsent answers of questions whose "answer" buttons are gone are dropped.
class MessageActionChipRow : public QWidget
{
public:
    struct Inputs
    {
        QString messageId;
        QList<ChatMessageAction> actions;
        std::optional<Json> aiContext;
        std::function<void(const QString& route)> onOpen;
        QString content;
        std::optional<QString> userId; // keys the decision card, so another user starts afresh
    };

    MessageActionChipRow(StateContainer& state, Inputs inputs, QWidget* parent = nullptr);

    DecisionCard* decisionCard() const { return _card; }
    // Drops the drafts of question cards whose "answer" buttons are gone.
    void dropStaleDrafts();

private:
    StateContainer& _state;
    Inputs _in;
    DecisionCard* _card = nullptr;
};

} // namespace tolvik
