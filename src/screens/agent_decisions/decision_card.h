#pragma once

#include "models/chat/agents/item_decisions.h"
#include "models/linked_work/wait_record.h"
#include "providers/linked_work/question_card_drafts.h"
#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class ApprovalDecisionsNotifier;
class QuestionCardDrafts;

// What a card remembers across rebuilds of its row (the row is rebuilt when
// the message changes, e.g. after an answered approval loses its buttons).
struct DecisionCardMemory
{
    QStringList order;
    QHash<QString, QString> picked; // approval id -> choice key
    QHash<QString, QString> errors; // item id -> failure sentence
    int page = -1;                  // -1: not set yet
    bool navigated = false;
    bool busy = false;              // a pass is being sent
};

struct DecisionCardMemories
{
    QHash<QString, DecisionCardMemory> byKey;
};

extern const Provider<HooksHolder<DecisionCardMemories>> decisionCardMemoryProvider;

// Answers the approvals and questions an agent message waits on. One
// approval: its body and choices, a tap decides. Several items or a
// question: one page each, with Next and Submit. Everything decided: the
// result lines only. Decisions go to the backend, are recorded in the
// window's approval decisions, and the answered buttons leave the message.
class DecisionCard : public QWidget
{
public:
    struct Inputs
    {
        QString messageId;
        QList<DecisionItem> items;
        std::function<void(const QString& route)> onOpen;
        QHash<QString, QList<WaitAnswer>> storedAnswers;
        QString content;
        // "decision-card:" + message id + ":" + user id.
        QString key;
    };

    DecisionCard(StateContainer& state, Inputs inputs, QWidget* parent = nullptr);
    ~DecisionCard() override;

    void setItems(QList<DecisionItem> items);

    int page() const { return _page; }
    int pageCount() const { return int(_pages.size()); }
    bool armed() const { return _armed; }
    bool busy() const { return _busy; }
    std::optional<QString> errorOf(const QString& itemId) const;
    std::optional<QString> pickedOf(const QString& approvalId) const;
    // What a tap on a choice row does in the form shown.
    void tapChoice(const QString& approvalId, const QString& choiceKey);
    // The page button: Next, or Submit on the last page.
    void pressNext();
    void goTo(int page);

private:
    struct Page
    {
        int item;
        int question;
    };

    void readItems(QList<DecisionItem> items);
    QList<std::optional<ItemDecision>> decisionsOfItems() const;
    void arm();
    void render();
    void remember();
    void reloadMemory();
    bool isDecided(const DecisionItem& item) const;
    bool isReady(int page) const;
    bool allReady() const;
    std::optional<int> storedPage() const;
    int startPage() const;
    bool holdsApproval() const;
    QuestionCards questionCards() const;
    void followDrafts();
    QWidget* buildSingle(const ApprovalItem& item);
    QWidget* buildPaged();
    QWidget* buildResults();
    void pick(const QString& approvalId, const QString& key);
    QCoro::Task<void> decide(std::optional<QString> choiceKey);
    QCoro::Task<std::optional<QString>> decideOne(DecisionItem item, std::optional<QString> choiceKey);

    StateContainer& _state;
    Inputs _in;
    ApprovalDecisionsNotifier& _decisions;
    QuestionCardDrafts& _drafts;
    AliveToken _alive;
    QList<Page> _pages;
    DecisionCardMemory _memory;
    int _page = 0;
    bool _busy = false;
    std::optional<QString> _decidingKey;
    std::optional<TimerHandle> _armTimer;
    QString _armKey;
    bool _armed = true;
    QWidget* _content = nullptr;
    QList<std::optional<ItemDecision>> _seen;
};

} // namespace tolvik
