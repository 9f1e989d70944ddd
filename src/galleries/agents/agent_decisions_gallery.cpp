#include "galleries/agents/agent_decisions_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/agent_turns/approval_calls.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/linked_work/question_card_drafts.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "widgets/chat/agents/approval_card.h"
#include "screens/agent_decisions/decision_card.h"
#include "screens/agent_decisions/message_action_chip_row.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Json decisionsGalleryJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

QList<ChatMessageAction> decisionsGalleryActions(const char* text)
{
    QList<ChatMessageAction> actions;
    for (const Json& entry : decisionsGalleryJson(text)) {
        if (std::optional<ChatMessageAction> action = ChatMessageAction::tryFromJson(entry))
            actions.append(*action);
    }
    return actions;
}

} // namespace

AgentDecisionsGallery::AgentDecisionsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agentDecisionsGallery"));
    resize(1080, 1180);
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
    auto& decisions = _scope->read(approvalDecisionsProvider);
    decisions.record(QStringLiteral("g-done"), QStringLiteral("g-done-task"),
                     ApprovalOutcome{QStringLiteral("Created \"Launch checklist\""), QStringLiteral("/app/tasks/t1"), false});
    decisions.record(QStringLiteral("g-done"), QStringLiteral("g-done-q"),
                     ItemAnswered{{decisionsGalleryJson(R"({"value": "Friday"})")}});
    decisions.record(QStringLiteral("g-undone"), QStringLiteral("g-undone-1"), ApprovalOutcome{QStringLiteral("Undone"), std::nullopt, false});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(32);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(10);
    right->setSpacing(10);
    left->setAlignment(Qt::AlignTop);
    right->setAlignment(Qt::AlignTop);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    const auto heading = [](QVBoxLayout* column, const QString& text) {
        column->addWidget(plainTextLabel(text, ColorRole::TextSecondary, 11, true));
    };
    const auto chips = [this](const QString& id, const char* actions, const char* context, const QString& content) {
        MessageActionChipRow::Inputs in;
        in.messageId = id;
        in.actions = decisionsGalleryActions(actions);
        in.aiContext = decisionsGalleryJson(context);
        in.content = content;
        in.onOpen = [](const QString&) {};
        return new MessageActionChipRow(*_scope, in);
    };

    heading(left, QStringLiteral("One approval: an e-mail"));
    left->addWidget(chips(QStringLiteral("g-mail"),
                          R"([{"approval_id": "g-mail-1", "label": "Send email", "verb": "approve", "style": "primary"},
                              {"approval_id": "g-mail-1", "label": "Don't send", "verb": "reject"}])",
                          R"({"approval_previews": {"g-mail-1": {"type": "email", "tool_name": "mail_send_external",
                              "from_address": "me@tolvik.dev", "subject": "Launch moves to Friday",
                              "recipients": ["ada@tolvik.dev", "bo@tolvik.dev", "cy@tolvik.dev", "di@tolvik.dev", "ed@tolvik.dev"],
                              "attachments": ["timeline.pdf"],
                              "body": "Hi all,\n\nThe launch moves to Friday so the demo can be recorded first.\n\nThanks"}}})",
                          QStringLiteral("Shall I send this?")));
    heading(left, QStringLiteral("Approvals and questions, paged"));
    left->addWidget(chips(QStringLiteral("g-paged"),
                          R"([{"approval_id": "g-task", "label": "Create task", "verb": "approve"},
                              {"approval_id": "g-task", "label": "Skip", "verb": "reject"},
                              {"approval_id": "g-q", "label": "Answer", "verb": "answer"}])",
                          R"({"approval_previews": {
                              "g-task": {"type": "task", "tool": "create_mission", "title": "Record the demo", "priority": "High",
                                         "description": "Fifteen minutes, the new onboarding flow end to end."},
                              "g-q": {"type": "question", "questions": [
                                  {"header": "Day", "question": "Which day suits the team?", "kind": "choice",
                                   "options": [{"label": "Thursday"}, {"label": "Friday"}]},
                                  {"question": "Anything to add?", "kind": "text", "optional": true}]}}})",
                          QString()));
    heading(left, QStringLiteral("Decided"));
    left->addWidget(chips(QStringLiteral("g-done"), "[]",
                          R"({"approval_previews": {"g-done-task": {"type": "task", "title": "Launch checklist"},
                              "g-done-q": {"type": "question", "questions": [{"question": "When?", "kind": "text"}]}}})",
                          QString()));
    heading(left, QStringLiteral("Undo links"));
    left->addWidget(chips(QStringLiteral("g-undo"),
                          R"([{"approval_id": "g-undo-1", "label": "Approve", "verb": "approve"}])",
                          R"({"approval_previews": {"g-undo-1": {"type": "blocker_clear_undo", "task_title": "Ship"}}})",
                          QString()));
    left->addWidget(chips(QStringLiteral("g-undone"), "[]",
                          R"({"approval_previews": {"g-undone-1": {"type": "time_reassign_undo"}}})", QString()));

    heading(right, QStringLiteral("Share proposal"));
    right->addWidget(chips(QStringLiteral("g-share"),
                           R"([{"approval_id": "g-share-1", "label": "Share", "verb": "approve"},
                               {"approval_id": "g-share-1", "label": "Not now", "verb": "reject"}])",
                           R"({"approval_previews": {"g-share-1": {"type": "share_proposal", "moment": "after_call",
                               "text": "Share the call notes with the people who were on the call?",
                               "items": [{"key": "d1", "resource_type": "document", "resource_id": "D1", "title": "Call notes"},
                                         {"key": "t1", "resource_type": "task", "resource_id": "T1", "title": "Send the deck"}],
                               "above": [{"key": "g1", "resource_type": "task", "resource_id": "G1", "title": "Q3 launch", "role": "goal"}],
                               "audiences": [{"key": "call", "label": "The call's guests", "primary": true, "people": 4},
                                             {"key": "team", "label": "Everyone in Design", "generic": true}],
                               "remember": {"label": "Always share call notes with guests"},
                               "never": {"label": "Don't ask after calls"}}}})",
                           QStringLiteral("The call is over.")));
    heading(right, QStringLiteral("Bodies by preview type"));
    for (const char* preview : {
             R"({"type": "document_update", "title": "Release notes", "edits": [{"old_string": "Ships on Thursday", "new_string": "Ships on Friday"}, {"old_string": "Beta label", "new_string": ""}]})",
             R"({"type": "calendar_event", "title": "Demo recording", "start": "2026-05-01T10:00", "location": "Studio B"})",
             R"({"type": "embed_admin_change", "content": "Change who runs the help desk embed.",
                 "arguments": {"admin_roles": {"before": ["owner", "*"], "after": ["owner"]},
                               "room_table": {"desks": {"added": ["Billing"], "removed": []}}}})",
             R"({"type": "document_contribution_confirm", "document_title": "Onboarding", "author_name": "Ada",
                 "summary": "Adds the new sign-in steps.", "diff": [{"old": "", "new": "Sign in with your work e-mail."}],
                 "people_gaining_access": 1, "version_number": 4})",
             R"({"type": "mystery"})"}) {
        auto* box = new StoredApprovalBody(decisionsGalleryJson(preview), {});
        right->addWidget(box);
    }
}

AgentDecisionsGallery::~AgentDecisionsGallery() = default;

void AgentDecisionsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
