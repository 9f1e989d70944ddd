#pragma once

#include "models/dashboard/attention_answers.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// An answer that left its item in the list: what it did and whether it can be undone.
struct Answered
{
    AnswerId answer = AnswerId::ask;
    std::optional<QString> answerId;
    QString effect;
    bool canUndo = false;
    bool operator==(const Answered&) const = default;
};

// An item taken out of the list during this run.
struct AttentionDoneRecord
{
    AttentionItem item;
    QString label;
    bool undoable = false;
    std::optional<QString> answerId;
    bool operator==(const AttentionDoneRecord&) const = default;
};

struct AttentionListState
{
    QList<AttentionItem> items;
    QList<AttentionDoneRecord> done; // newest first, one per item
    // Item id -> what is being sent ("answer:" + the answer's wire name, ...).
    QMap<QString, QString> busy;
    // Item id -> the sentence of its last failed operation.
    QMap<QString, QString> failed;
    QMap<QString, Answered> answered;

    std::optional<AttentionDoneRecord> doneFor(const QString& itemId) const;
    bool operator==(const AttentionListState&) const = default;
};

// The attention endpoints the holder sends its answers to; a scope can replace them.
struct AttentionCalls
{
    std::function<QCoro::Task<AnswerResult>(QString itemId, AnswerId answer, std::optional<QString> actorId,
                                            std::optional<QString> teamId, std::optional<QString> text,
                                            std::optional<Instant> until)>
        answer;
    std::function<QCoro::Task<void>(QString answerId)> undoAnswer;
    std::function<QCoro::Task<void>(QString itemId)> restore;
    bool operator==(const AttentionCalls&) const { return true; }
};
// By default the backend's "/api/v1/attention" endpoints.
extern const Provider<ValueNotifier<AttentionCalls>> attentionCallsProvider;

// The "Needs you" list's answers: busy marks per item, answers that leave the
// item or put it off applied at once and rolled back on failure.
class AttentionNotifier final : public StateNotifier<AttentionListState>
{
public:
    explicit AttentionNotifier(AttentionCalls calls);

    // The list as loaded.
    void setItems(QList<AttentionItem> items);

    // The backend's result, or none when the item is busy or the answer failed
    // (the failure's sentence is kept in `failed`).
    [[nodiscard]] QCoro::Task<std::optional<AnswerResult>> answer(AttentionItem item, AnswerId answer,
                                                                  std::optional<QString> actorId = std::nullopt,
                                                                  std::optional<QString> teamId = std::nullopt,
                                                                  std::optional<QString> text = std::nullopt,
                                                                  std::optional<Instant> until = std::nullopt);
    // Undoes the item's last answer when it can be undone.
    [[nodiscard]] QCoro::Task<void> undo(QString itemId);

    static QString busyKeyFor(AnswerId answer) { return QStringLiteral("answer:") + answerWireName(answer); }

    // Another account signed in: nothing of the last one stays, and answers
    // still on their way change nothing.
    void resetForAccount();

private:
    void complete(AttentionListState& next, const AttentionItem& item, const QString& label, bool undoable,
                  std::optional<QString> answerId) const;
    void reopen(AttentionListState& next, const AttentionItem& item, qsizetype position) const;
    void replace(AttentionListState& next, const AttentionItem& from, const AttentionItem& to) const;

    AttentionCalls _calls;
    quint64 _generation = 0;
};

extern const Provider<AttentionNotifier> attentionProvider;

} // namespace tolvik
