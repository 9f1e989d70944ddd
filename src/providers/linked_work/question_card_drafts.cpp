#include "providers/linked_work/question_card_drafts.h"

#include "providers/presence/presence_providers.h"
#include "providers/state/window_owners.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <limits>

namespace tolvik {
namespace {

Json questionDraftAnswerJson(const QuestionAnswerDraft& answer)
{
    Json json = Json::object();
    Json labels = Json::array();
    for (const QString& label : answer.selected)
        labels.push_back(label);
    json["selected"] = std::move(labels);
    json["other"] = answer.other;
    if (!answer.value.isEmpty())
        json["value"] = answer.value;
    return json;
}

std::optional<QuestionCardDraft> questionDraftFromJson(const Json& json)
{
    const Json* answers = JsonRead::field(json, "answers");
    if (!answers || !answers->is_array() || answers->empty())
        return std::nullopt;
    QuestionCardDraft draft;
    const qint64 page = JsonRead::integer(json, "page").value_or(0);
    draft.page = page >= 0 && page <= std::numeric_limits<int>::max() ? int(page) : 0;
    for (const Json& answer : *answers) {
        QuestionAnswerDraft one;
        one.selected = JsonRead::stringList(answer, "selected");
        one.other = JsonRead::text(answer, "other").value_or(QString());
        one.value = JsonRead::text(answer, "value").value_or(QString());
        draft.answers.append(one);
    }
    return draft;
}

// Keeps only what still fits the question: known options, capped texts.
QuestionAnswerDraft questionDraftFitted(const QuestionAnswerDraft& answer, const QuestionCardQuestion& question)
{
    QuestionAnswerDraft fitted;
    if (question.kind != QuestionKind::choice) {
        fitted.value = cutToCodePoints(answer.value, kQuestionValueMaxCodePoints);
        return fitted;
    }
    QStringList kept;
    for (const QuestionCardOption& option : question.options) {
        if (answer.selected.contains(option.label))
            kept.append(option.label);
    }
    fitted.other = cutToCodePoints(answer.other, kQuestionOtherMaxCodePoints);
    if (!question.multiSelect && !kept.isEmpty()) {
        fitted.selected = {kept.first()};
        fitted.other.clear();
    } else {
        fitted.selected = kept;
    }
    return fitted;
}

} // namespace

QuestionCardDraft QuestionCardDraft::empty(qsizetype questionCount)
{
    QuestionCardDraft draft;
    for (qsizetype i = 0; i < questionCount; ++i)
        draft.answers.append(QuestionAnswerDraft{});
    return draft;
}

bool QuestionCardDraft::hasInput() const
{
    for (const QuestionAnswerDraft& answer : answers) {
        if (!answer.selected.isEmpty() || !answer.other.isEmpty() || !answer.value.isEmpty())
            return true;
    }
    return false;
}

QuestionCardDrafts::QuestionCardDrafts(std::optional<QString> userId, Preferences& prefs)
    : StateNotifier({}), _userId(std::move(userId)), _prefs(prefs)
{
    restore();
}

QString QuestionCardDrafts::storageKey(const QString& userId)
{
    return QStringLiteral("question_card_drafts.") + userId;
}

QuestionCardDraft QuestionCardDrafts::of(const QString& approvalId, const QuestionCardPreview& card) const
{
    const auto it = state().constFind(approvalId);
    if (it == state().constEnd() || it->answers.size() != card.questions.size())
        return QuestionCardDraft::empty(card.questions.size());
    QuestionCardDraft draft = *it;
    for (qsizetype i = 0; i < draft.answers.size(); ++i)
        draft.answers[i] = questionDraftFitted(draft.answers[i], card.questions[i]);
    return draft;
}

void QuestionCardDrafts::edit(
    const QString& approvalId, const QuestionCardPreview& card, int question,
    const std::function<QuestionAnswerDraft(const QuestionAnswerDraft&, const QuestionCardQuestion&)>& change)
{
    if (question < 0 || question >= card.questions.size())
        return;
    QuestionCardDraft draft = of(approvalId, card);
    draft.answers[question] = change(draft.answers[question], card.questions[question]);
    auto next = state();
    next.insert(approvalId, draft);
    setState(std::move(next));
    persist();
}

void QuestionCardDrafts::choose(const QString& approvalId, const QuestionCardPreview& card, int question,
                                const QString& label)
{
    edit(approvalId, card, question, [&](const QuestionAnswerDraft& answer, const QuestionCardQuestion& q) {
        if (!q.multiSelect)
            return QuestionAnswerDraft{{label}, {}, {}};
        return answer.choosing(q, label);
    });
}

void QuestionCardDrafts::setOther(const QString& approvalId, const QuestionCardPreview& card, int question,
                                  const QString& text)
{
    edit(approvalId, card, question, [&](const QuestionAnswerDraft& answer, const QuestionCardQuestion& q) {
        QuestionAnswerDraft next = answer.withOther(q, text);
        next.value.clear();
        return next;
    });
}

void QuestionCardDrafts::setValue(const QString& approvalId, const QuestionCardPreview& card, int question,
                                  const QString& text)
{
    edit(approvalId, card, question,
         [&](const QuestionAnswerDraft& answer, const QuestionCardQuestion&) { return answer.withValue(text); });
}

void QuestionCardDrafts::turnTo(const QuestionCards& cards, int page)
{
    auto next = state();
    bool changed = false;
    for (const auto& [id, card] : cards) {
        QuestionCardDraft draft = of(id, card);
        if (draft.page == page)
            continue;
        draft.page = page;
        next.insert(id, draft);
        changed = true;
    }
    if (!changed)
        return;
    setState(std::move(next));
    persist();
}

void QuestionCardDrafts::discard(const QString& approvalId)
{
    if (!state().contains(approvalId))
        return;
    auto next = state();
    next.remove(approvalId);
    setState(std::move(next));
    persist();
}

void QuestionCardDrafts::follow(std::optional<QString> userId)
{
    if (userId == _userId)
        return;
    _userId = std::move(userId);
    setState({});
    restore();
}

void QuestionCardDrafts::persist()
{
    if (!_userId)
        return;
    Json snapshot = Json::object();
    for (auto it = state().constBegin(); it != state().constEnd(); ++it) {
        if (!it->hasInput())
            continue;
        Json answers = Json::array();
        for (const QuestionAnswerDraft& answer : it->answers)
            answers.push_back(questionDraftAnswerJson(answer));
        Json draft = Json::object();
        draft["page"] = it->page;
        draft["answers"] = std::move(answers);
        snapshot[it.key().toStdString()] = std::move(draft);
    }
    // Preferences writes are ordered and atomic, so the last change wins.
    if (snapshot.empty())
        _prefs.remove(storageKey(*_userId));
    else
        _prefs.setString(storageKey(*_userId), toJsonString(snapshot));
}

void QuestionCardDrafts::restore()
{
    if (!_userId)
        return;
    const std::optional<QString> text = _prefs.getString(storageKey(*_userId));
    const std::optional<Json> stored = text ? parseJson(*text) : std::nullopt;
    if (!stored || !stored->is_object())
        return;
    auto next = state();
    bool read = false;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const QString id = qStringFromUtf8(it.key());
        std::optional<QuestionCardDraft> draft = questionDraftFromJson(it.value());
        read = read || draft.has_value();
        // A draft made since the holder was made wins over the stored one.
        if (draft && !next.contains(id))
            next.insert(id, *draft);
    }
    if (read)
        setState(std::move(next));
}

const Provider<QuestionCardDrafts> questionCardDraftsProvider{"questionCardDraftsProvider", [](StateContainer& c) {
    auto& userId = c.read(ownUserIdProvider);
    // The account's process store; signed out, the account of nobody's (the same store).
    Preferences& prefs = sessionOrNoAccount(c)->process().preferences;
    auto holder = std::make_unique<QuestionCardDrafts>(userId.state(), prefs);
    QObject::connect(&userId, &StateNotifierBase::changed, holder.get(),
                     [raw = holder.get(), source = &userId] { raw->follow(source->state()); });
    return holder;
}};

} // namespace tolvik
