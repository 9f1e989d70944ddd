#pragma once

#include "models/goals/goal_detail.h"
#include "models/goals/goal_strategy.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AskWendoButton;
class CollapsibleSection;
class StateContainer;

// The labels of a strategy's decisions and of a result's reading, in the order the sheet offers them.
QString strategyDecisionLabel(std::optional<StrategyDecisionKind> kind);
QString strategyInterpretationLabel(StrategyInterpretation interpretation);
// The strategy's title, "this strategy" when blank (a title with text is kept untrimmed).
QString strategyDisplayTitle(const Goal& goal);
// "start – end" of the test, each as its short day or "…"; none without either.
std::optional<QString> strategyTestPeriod(const GoalPlanning& planning);
// The cap without a fraction when whole, then the currency; none without a cap.
std::optional<QString> strategyBudgetCap(const GoalPlanning& planning);
// "Kind: reason  day" of a decision; "Decided" for a kind the backend did not name.
QString strategyDecisionText(const StrategyDecision& decision);
// The reading, the evidence and the day of a result, " · " between them; empty when none is there.
QString strategyResultDetail(const StrategyResult& result);

// A strategy's paged history of results and decisions, read as it is made, 20 at a time.
class StrategyHistoryList : public QWidget
{
    Q_OBJECT

public:
    StrategyHistoryList(StateContainer& state, QString strategyId, QWidget* parent = nullptr);
    ~StrategyHistoryList() override;

    const QList<StrategyHistoryEntry>& entries() const { return _entries; }
    const std::optional<QString>& nextCursor() const { return _cursor; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& error() const { return _error; }
    // "Load more" or "Retry"; null when neither applies.
    AppButton* pagerButton() const { return _pager; }
    QLabel* errorLabel() const { return _errorLine; }
    QStringList shownLines() const;

    // The first page (replacing what is held) without a cursor, else the page after it.
    [[nodiscard]] QCoro::Task<void> load(std::optional<QString> cursor);

private:
    void render();

    QPointer<StateContainer> _state;
    QString _strategyId;
    QList<StrategyHistoryEntry> _entries;
    std::optional<QString> _cursor;
    bool _loading = true;
    std::optional<QString> _error;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    AppButton* _pager = nullptr;
    QLabel* _errorLine = nullptr;
};

// What a strategy's page shows under its facts: the hypothesis, the next test and its limits,
// the latest decision and result with "Record result" and "Decide", the folded history and the
// projects testing it. Holds nothing: rebuilt from the detail.
class StrategySections : public QWidget
{
    Q_OBJECT

public:
    StrategySections(StateContainer& state, GoalDetail detail, bool canEdit, QWidget* parent = nullptr);
    ~StrategySections() override;

    AppButton* recordResultButton() const { return _record; }
    AppButton* decideButton() const { return _decide; }
    AskWendoButton* draftHypothesisButton() const { return _draft; }
    AskWendoButton* planTestButton() const { return _plan; }
    CollapsibleSection* history() const { return _history; }
    // The history list while "History" is open, else null.
    StrategyHistoryList* historyList() const { return _historyList; }
    // Every plain text shown, in order (fact lines as "Label  value").
    QStringList texts() const;

    // The sheets of "Decide" and "Record result".
    [[nodiscard]] QCoro::Task<void> decide();
    [[nodiscard]] QCoro::Task<void> recordResult();

private:
    QLabel* addText(QVBoxLayout* into, const QString& text, bool dim, bool heading = false);

    QPointer<StateContainer> _state;
    GoalDetail _detail;
    AppButton* _record = nullptr;
    AppButton* _decide = nullptr;
    AskWendoButton* _draft = nullptr;
    AskWendoButton* _plan = nullptr;
    CollapsibleSection* _history = nullptr;
    QPointer<StrategyHistoryList> _historyList;
    QWidget* _historyHolder = nullptr;
    QList<QLabel*> _texts;
};

} // namespace tolvik
