#pragma once

#include "models/linked_work/question_answer_draft.h"
#include "models/linked_work/question_card_preview.h"
#include "providers/state/provider.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

class Preferences;

// The unsent answers of one question card and the page it shows.
struct QuestionCardDraft
{
    int page = 0;
    QList<QuestionAnswerDraft> answers; // one per question

    static QuestionCardDraft empty(qsizetype questionCount);
    bool hasInput() const;

    bool operator==(const QuestionCardDraft&) const = default;
};

using QuestionCards = QList<std::pair<QString, QuestionCardPreview>>;

// The signed-in user's unsent question-card answers by approval id, kept
// under "question_card_drafts." + the user id so they survive a restart and a
// sign-out. Only drafts with input are stored; the key goes when none is left.
// The store writes behind, in order, last change winning, and tells a failed
// write by its writeFailed (which the app shows).
class QuestionCardDrafts final : public StateNotifier<QHash<QString, QuestionCardDraft>>
{
public:
    QuestionCardDrafts(std::optional<QString> userId, Preferences& prefs);

    static QString storageKey(const QString& userId);

    // The stored draft fitted to the card, else an empty one.
    QuestionCardDraft of(const QString& approvalId, const QuestionCardPreview& card) const;
    void choose(const QString& approvalId, const QuestionCardPreview& card, int question, const QString& label);
    void setOther(const QString& approvalId, const QuestionCardPreview& card, int question, const QString& text);
    void setValue(const QString& approvalId, const QuestionCardPreview& card, int question, const QString& text);
    void turnTo(const QuestionCards& cards, int page);
    void discard(const QString& approvalId);
    // Another user signed in: that user's drafts replace these.
    void follow(std::optional<QString> userId);

private:
    void edit(const QString& approvalId, const QuestionCardPreview& card, int question,
              const std::function<QuestionAnswerDraft(const QuestionAnswerDraft&, const QuestionCardQuestion&)>& change);
    void persist();
    void restore();

    std::optional<QString> _userId;
    Preferences& _prefs;
};

extern const Provider<QuestionCardDrafts> questionCardDraftsProvider;

} // namespace tolvik
