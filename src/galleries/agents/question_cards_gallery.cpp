#include "galleries/agents/question_cards_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/agent_turns/approval_calls.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/linked_work/question_card_drafts.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/agent_decisions/decision_card.h"
#include "screens/agent_decisions/message_action_chip_row.h"
#include "utils/json/json.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Json questionGalleryJson(const QString& text)
{
    return *parseJson(text);
}

// One card: its approval id, its preview and what the user typed, by question.
struct QuestionGalleryCard
{
    const char* heading;
    const char* id;
    const char* preview;
    std::function<void(QuestionCardDrafts&, const QString&, const QuestionCardPreview&)> typed;
};

} // namespace

QuestionCardsGallery::QuestionCardsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("questionCardsGallery"));
    resize(1080, 1000);
    _root = std::make_unique<StateContainer>();
    _scope = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    ownUserIdProvider.overrideWithValue(std::optional<QString>()),
                    approvalDecisionsProvider.inScope(), questionCardDraftsProvider.inScope(),
                    approvalCallsProvider.inScope(), decisionCardMemoryProvider.inScope()});
    // Nothing leaves the gallery: every answer is accepted at once.
    ApprovalCalls calls;
    calls.approve = [](QString, std::optional<Json>, bool) -> QCoro::Task<Json> { co_return Json::object(); };
    calls.reject = [](QString) -> QCoro::Task<Json> { co_return Json::object(); };
    calls.clearActions = [](const QString&, const QSet<QString>&) {};
    _scope->read(approvalCallsProvider).install(calls);
    QuestionCardDrafts& drafts = _scope->read(questionCardDraftsProvider);

    const QuestionGalleryCard cards[] = {
        {"A choice of several, with an own answer", "qc-choice",
         R"({"type": "question", "questions": [{"header": "Scope", "question": "Which platforms ship first?",
             "kind": "choice", "multi_select": true, "options": [
             {"label": "Linux", "description": "The desktop build"}, {"label": "Web"}, {"label": "Android"}]}]})",
         [](QuestionCardDrafts& d, const QString& id, const QuestionCardPreview& card) {
             d.choose(id, card, 0, QStringLiteral("Linux"));
             d.setOther(id, card, 0, QStringLiteral("The command line tools"));
         }},
        {"A number out of range", "qc-number",
         R"({"type": "question", "questions": [{"question": "How many testers do we need?", "kind": "number",
             "min": 1, "max": 10, "integer": true, "unit": "people"}]})",
         [](QuestionCardDrafts& d, const QString& id, const QuestionCardPreview& card) {
             d.setValue(id, card, 0, QStringLiteral("11"));
         }},
        {"A date outside the dates allowed", "qc-date",
         R"({"type": "question", "questions": [{"question": "When does the beta start?", "kind": "date",
             "min": "2025-01-01", "max": "2025-03-31"}]})",
         [](QuestionCardDrafts& d, const QString& id, const QuestionCardPreview& card) {
             d.setValue(id, card, 0, QStringLiteral("2024-12-31"));
         }},
        {"A scale", "qc-scale",
         R"({"type": "question", "questions": [{"question": "How ready is the release?", "kind": "scale",
             "min": 1, "max": 5, "min_label": "Not at all", "max_label": "Ready"}]})",
         [](QuestionCardDrafts& d, const QString& id, const QuestionCardPreview& card) {
             d.setValue(id, card, 0, QStringLiteral("4"));
         }},
        {"A date and time, then more questions", "qc-paged",
         R"({"type": "question", "questions": [
             {"header": "Review", "question": "When shall we review the plan?", "kind": "datetime"},
             {"question": "Anything to add?", "kind": "text", "multiline": true, "optional": true,
              "placeholder": "Notes for the review"},
             {"question": "Invite the whole team?", "options": [{"label": "Yes"}, {"label": "Only the leads"}]},
             {"question": "Budget", "kind": "number", "unit": "EUR"}]})",
         [](QuestionCardDrafts& d, const QString& id, const QuestionCardPreview& card) {
             d.setValue(id, card, 0, QStringLiteral("2025-06-02T10:30"));
         }},
        {"One question, yes or no", "qc-legacy", R"({"type": "question", "question": "Shall I book the room?"})", {}},
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    QVBoxLayout* columns[2] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout* column : columns) {
        column->setSpacing(10);
        column->setAlignment(Qt::AlignTop);
        row->addLayout(column, 1);
    }
    int index = 0;
    for (const QuestionGalleryCard& card : cards) {
        const QString id = QString::fromLatin1(card.id);
        const QString preview = QString::fromUtf8(card.preview);
        if (card.typed) {
            if (const auto parsed = QuestionCardPreview::tryParse(questionGalleryJson(preview)))
                card.typed(drafts, id, *parsed);
        }
        QVBoxLayout* column = columns[index++ % 2];
        column->addWidget(plainTextLabel(QString::fromUtf8(card.heading), ColorRole::TextSecondary, 11, true));
        MessageActionChipRow::Inputs in;
        in.messageId = QStringLiteral("m-") + id;
        in.actions = {*ChatMessageAction::tryFromJson(
            Json{{"approval_id", id.toStdString()}, {"label", "Answer"}, {"verb", "answer"}})};
        in.aiContext = Json{{"approval_previews", {{id.toStdString(), questionGalleryJson(preview)}}}};
        in.onOpen = [](const QString&) {};
        column->addWidget(new MessageActionChipRow(*_scope, in));
    }
}

QuestionCardsGallery::~QuestionCardsGallery() = default;

void QuestionCardsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
