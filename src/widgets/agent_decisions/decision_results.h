#pragma once

#include "models/chat/agents/item_decisions.h"
#include "models/linked_work/wait_record.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// One answer line of a decided question: an optional label, then the text.
struct AnswerLine
{
    std::optional<QString> label;
    QString text;

    bool operator==(const AnswerLine&) const = default;
};

// The lines of a decided question item: the answers sent (labelled by header
// or question when there are two or more), or for a closed one the answers the
// wait record kept. Empty for approvals.
QList<AnswerLine> decisionAnswerLines(const DecisionItem& item, const ItemDecision& decision,
                                      const QList<WaitAnswer>& storedAnswers);

// What a decided item shows in place of its choices: the outcome line of an
// approval (with "Open" when it names a place) or the answer block of a question.
class ItemResult : public QWidget
{
public:
    ItemResult(const DecisionItem& item, const ItemDecision& decision, const QList<WaitAnswer>& storedAnswers,
               std::function<void(const QString& route)> onOpen, bool inPage, QWidget* parent = nullptr);
};

} // namespace tolvik
