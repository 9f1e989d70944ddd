#include "widgets/chat/agents/approval_card.h"

#include "core/chat/approval_arguments.h"
#include "core/chat/hosted_tool_labels.h"
#include "core/features/feature_policy.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agents/approval_outcome.h"
#include "models/chat/agents/plan_preview.h"
#include "models/documents/document_contribution_preview.h"
#include "utils/json/json_read.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace tolvik {
namespace {

enum class ApprovalTextStyle { label, value, small };

QLabel* approvalText(const QString& text, ApprovalTextStyle style, QWidget* parent = nullptr, int maxLines = 0)
{
    const AppTokens& t = currentTokens();
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = t.bodyFont;
    QColor ink = t.color(ColorRole::TextPrimary);
    switch (style) {
    case ApprovalTextStyle::label:
        font = AppleTypography::role(AppleTypography::semibold(), 13).toFont();
        ink = t.color(ColorRole::TextSecondary);
        break;
    case ApprovalTextStyle::value: font = AppleTypography::role(AppleTypography::regular(), 14).toFont(); break;
    case ApprovalTextStyle::small:
        font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        ink = t.color(ColorRole::TextSecondary);
        break;
    }
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    QString shown = text;
    if (maxLines > 0) {
        // At most `maxLines` lines: the first lines, cut with an ellipsis, and no
        // taller than that many lines when a long one wraps.
        QStringList lines = shown.split(QLatin1Char('\n'));
        const qsizetype budget = 90 * maxLines;
        bool cut = lines.size() > maxLines;
        shown = lines.mid(0, maxLines).join(QLatin1Char('\n'));
        if (shown.size() > budget) {
            shown = shown.left(budget).trimmed();
            cut = true;
        }
        if (cut)
            shown += QStringLiteral("…");
        label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    }
    label->setText(shown);
    return label;
}

void approvalTint(QLabel* label, const QColor& color, double opacity = 1.0)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withOpacity(color, color.alphaF() * opacity));
    label->setPalette(palette);
}

void approvalStrike(QLabel* label)
{
    QFont font = label->font();
    font.setStrikeOut(true);
    label->setFont(font);
}

void approvalItalic(QLabel* label)
{
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
}

QVBoxLayout* approvalColumn(QWidget* owner, int spacing = 0)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

std::optional<QString> approvalField(const Json& preview, const char* key)
{
    const std::optional<QString> text = JsonRead::text(preview, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

void approvalAdd(QVBoxLayout* column, QWidget* child)
{
    if (child)
        column->addWidget(child);
}

// "Title" and "Priority" style rows of one preview.
void approvalRows(QVBoxLayout* column, const Json& preview, std::initializer_list<std::pair<const char*, const char*>> rows)
{
    for (const auto& [label, key] : rows)
        approvalAdd(column, approvalFieldRow(QString::fromLatin1(label), approvalField(preview, key)));
}

std::optional<QString> approvalFirstField(const Json& preview, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (std::optional<QString> text = approvalField(preview, key))
            return text;
    }
    return std::nullopt;
}

const QList<std::pair<QString, QString>>& approvalToolLabels()
{
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("mail_send_external"), QStringLiteral("Send Email")},
        {QStringLiteral("post_message_to_chat"), QStringLiteral("Send Chat Message")},
        {QStringLiteral("create_community_post"), QStringLiteral("Create Community Post")},
        {QStringLiteral("post_task_as_bounty"), QStringLiteral("Post Bounty")},
        {QStringLiteral("calendar_create_event"), QStringLiteral("Create Calendar Event")},
        {QStringLiteral("create_calendar_event"), QStringLiteral("Create Calendar Event")},
        {QStringLiteral("create"), QStringLiteral("Create")},
        {QStringLiteral("update"), QStringLiteral("Update")},
        {QStringLiteral("delete"), QStringLiteral("Delete")},
        {QStringLiteral("link"), QStringLiteral("Link Items")},
        {QStringLiteral("create_mission"), QStringLiteral("Create Task")},
        {QStringLiteral("update_mission"), QStringLiteral("Update Task")},
        {QStringLiteral("delete_mission"), QStringLiteral("Delete Task")},
        {QStringLiteral("create_document"), QStringLiteral("Create Document")},
        {QStringLiteral("update_document"), QStringLiteral("Update Document")},
        {QStringLiteral("create_chat_room"), QStringLiteral("Create Chat Room")},
        {QStringLiteral("add_chat_participants"), QStringLiteral("Add Participants")},
        {QStringLiteral("exit_plan_mode"), QStringLiteral("Plan")},
    };
    return labels;
}

// A plan's title and summary; the plan view of the agent reply blocks draws the full form.
QWidget* approvalPlanBody(const PlanPreview& plan)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("approval-plan"));
    QVBoxLayout* column = approvalColumn(box, 4);
    if (!plan.title.isEmpty())
        column->addWidget(approvalText(plan.title, ApprovalTextStyle::value, box));
    if (!plan.summary.isEmpty())
        column->addWidget(approvalText(plan.summary, ApprovalTextStyle::small, box, 4));
    return box;
}

// A draft filing: its summary or title, and whom the filing reaches beyond the room.
QWidget* approvalDraftFilingBody(const Json& preview)
{
    const Json* draft = JsonRead::object(preview, "draft");
    if (!draft || !JsonRead::text(*draft, "id") || !JsonRead::text(*draft, "entity_id"))
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("approval-draft-filing"));
    QVBoxLayout* column = approvalColumn(box, 4);
    if (std::optional<QString> title = approvalField(preview, "title"))
        column->addWidget(approvalText(*title, ApprovalTextStyle::value, box));
    if (std::optional<QString> summary = approvalField(preview, "summary"))
        column->addWidget(approvalText(*summary, ApprovalTextStyle::small, box, 3));
    return box;
}

QStringList approvalFilingBeyond(const Json& preview)
{
    if (JsonRead::boolean(preview, "filing") != true)
        return {};
    QStringList names;
    if (const Json* beyond = JsonRead::field(preview, "beyond"); beyond && beyond->is_array()) {
        for (const Json& name : *beyond) {
            if (!name.is_null())
                names.append(name.is_string() ? qStringFromUtf8(name.get_ref<const std::string&>()) : displayText(name));
        }
    }
    return names;
}

void approvalTyped(QVBoxLayout* column, QWidget* owner, const Json& preview)
{
    const QString type = JsonRead::text(preview, "type").value_or(QStringLiteral("generic"));
    const AppTokens& t = currentTokens();
    if (type == QLatin1String("question")) {
        if (std::optional<QString> question = approvalField(preview, "question"))
            column->addWidget(approvalText(*question, ApprovalTextStyle::value, owner));
    } else if (type == QLatin1String("chat_message") || type == QLatin1String("message")) {
        approvalRows(column, preview, {{"To", "to"}, {"Room", "room_name"}});
        if (std::optional<QString> text = approvalFirstField(preview, {"content", "message", "text"}))
            column->addWidget(approvalText(*text, ApprovalTextStyle::small, owner, 3));
    } else if (type == QLatin1String("task") || type == QLatin1String("task_update") || type == QLatin1String("task_delete")) {
        approvalRows(column, preview, {{"Title", "title"}, {"Priority", "priority"}});
        if (std::optional<QString> text = approvalField(preview, "description"))
            column->addWidget(approvalText(*text, ApprovalTextStyle::small, owner, 2));
    } else if (type == QLatin1String("document") || type == QLatin1String("document_update")) {
        approvalRows(column, preview, {{"Title", "title"}});
        if (std::optional<QString> text = approvalField(preview, "content_preview"))
            column->addWidget(approvalText(*text, ApprovalTextStyle::small, owner, 3));
        for (const Json& edit : JsonRead::objectList(preview, "edits")) {
            QLabel* old = approvalText(JsonRead::text(edit, "old_string").value_or(QString()), ApprovalTextStyle::small,
                                       owner, 2);
            old->setObjectName(QStringLiteral("approval-edit-old"));
            approvalStrike(old);
            approvalTint(old, t.color(ColorRole::TextSecondary), 0.6);
            column->addWidget(old);
            const QString next = JsonRead::text(edit, "new_string").value_or(QString());
            if (next.isEmpty()) {
                QLabel* removed = approvalText(QStringLiteral("removed"), ApprovalTextStyle::small, owner);
                removed->setObjectName(QStringLiteral("approval-edit-removed"));
                approvalItalic(removed);
                approvalTint(removed, t.color(ColorRole::TextSecondary), 0.6);
                column->addWidget(removed);
            } else {
                column->addWidget(approvalText(next, ApprovalTextStyle::small, owner, 3));
            }
        }
    } else if (type == QLatin1String("calendar_event")) {
        approvalRows(column, preview, {{"Event", "title"}, {"Start", "start"}, {"Location", "location"}});
    } else if (type == QLatin1String("blocker_clear_undo")) {
        column->addWidget(approvalText(blockerClearedLine(preview), ApprovalTextStyle::value, owner));
        approvalRows(column, preview, {{"Blocker", "reason"}, {"Why", "note"}});
    } else if (type == QLatin1String("embed_admin_change")) {
        if (std::optional<QString> text = approvalField(preview, "content")) {
            column->addWidget(approvalText(*text, ApprovalTextStyle::small, owner));
            column->addSpacing(8);
        }
        if (const Json* arguments = JsonRead::object(preview, "arguments"))
            column->addWidget(new ArgumentRowsView(*arguments, owner));
    } else if (std::optional<QString> text = approvalFirstField(preview, {"content", "text", "body"})) {
        column->addWidget(approvalText(*text, ApprovalTextStyle::small, owner, 4));
    } else {
        column->addWidget(approvalText(QStringLiteral("No preview available."), ApprovalTextStyle::small, owner));
    }
}

void approvalCollectTexts(const QWidget* widget, QStringList& out)
{
    if (!widget->isVisibleTo(widget->window()) && widget->parentWidget())
        return;
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
        out.append(label->text());
    for (const QObject* child : widget->children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child))
            approvalCollectTexts(w, out);
    }
}

} // namespace

bool approvalPreviewHasBody(const Json& preview)
{
    return JsonRead::text(preview, "type") != QLatin1String("thread_offer");
}

QString approvalHeaderOf(const std::optional<Json>& preview, const QString& fallback)
{
    if (!preview)
        return fallback;
    for (const char* key : {"tool_name", "tool", "command"}) {
        const std::optional<QString> name = JsonRead::text(*preview, key);
        if (!name)
            continue;
        for (const auto& [tool, label] : approvalToolLabels()) {
            if (tool == *name)
                return label;
        }
        if (std::optional<QString> hosted = hostedServerName(*name))
            return *hosted;
    }
    return fallback;
}

QString blockerClearedLine(const Json& preview)
{
    const QString title = JsonRead::text(preview, "task_title").value_or(QString()).trimmed();
    return QStringLiteral("Cleared a blocker on ")
        + (title.isEmpty() ? QStringLiteral("a task") : QLatin1Char('"') + title + QLatin1Char('"'));
}

QWidget* approvalFieldRow(const QString& label, const std::optional<QString>& value, bool removed)
{
    if (!value)
        return nullptr;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("approval-field"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 10);
    line->setSpacing(0);
    QLabel* name = approvalText(label, ApprovalTextStyle::label, row);
    name->setObjectName(QStringLiteral("approval-field-label"));
    name->setFixedWidth(80);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel* text = approvalText(*value, ApprovalTextStyle::value, row);
    text->setObjectName(QStringLiteral("approval-field-value"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (removed) {
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        approvalTint(text, currentTokens().color(ColorRole::Error));
    }
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(text, 1, Qt::AlignTop);
    return row;
}

ArgumentRowsView::ArgumentRowsView(const Json& arguments, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("argument-rows"));
    QVBoxLayout* column = approvalColumn(this);
    for (const ArgumentRow& row : argumentRowsOf(arguments)) {
        column->addWidget(approvalFieldRow(row.label, row.value, row.removed));
        _lines.append(row.label + QStringLiteral(": ") + row.value);
    }
}

QStringList ArgumentRowsView::lines() const
{
    return _lines;
}

MailSendPreview::MailSendPreview(const MailSendArguments& mail, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mail-send-preview"));
    QVBoxLayout* column = approvalColumn(this);
    if (isAlphaFeature(AppFeature::agentMail))
        column->addWidget(new AlphaTag(false, this), 0, Qt::AlignLeft);
    if (mail.fromAddress) {
        column->addWidget(approvalFieldRow(QStringLiteral("From"), mail.fromAddress));
    } else {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 10);
        line->setSpacing(0);
        QLabel* name = approvalText(QStringLiteral("From"), ApprovalTextStyle::label, row);
        name->setFixedWidth(80);
        line->addWidget(name, 0, Qt::AlignTop);
        QLabel* missing = approvalText(QStringLiteral("No address to send from."), ApprovalTextStyle::value, row);
        missing->setObjectName(QStringLiteral("mail-send-no-sender"));
        line->addWidget(missing, 1, Qt::AlignTop);
        column->addWidget(row);
    }
    column->addWidget(approvalFieldRow(QStringLiteral("To"), recipientSummary(mail.recipients)));
    column->addWidget(approvalFieldRow(QStringLiteral("Subject"), mail.subject));
    if (!mail.attachments.isEmpty())
        column->addWidget(approvalFieldRow(QStringLiteral("Attached"), mail.attachments.join(QStringLiteral(", "))));
    column->addSpacing(6);
    column->addWidget(approvalText(QStringLiteral("Body"), ApprovalTextStyle::label, this));
    QLabel* body = approvalText(mail.body, ApprovalTextStyle::value, this);
    body->setObjectName(QStringLiteral("mail-send-body"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
}

DocumentContributionPreviewView::DocumentContributionPreviewView(const DocumentContributionPreview& preview,
                                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("document-contribution-preview"));
    const AppTokens& t = currentTokens();
    QVBoxLayout* column = approvalColumn(this, 4);
    column->addWidget(approvalText(preview.headline(), ApprovalTextStyle::label, this));
    if (preview.authorName)
        column->addWidget(approvalText(QStringLiteral("From ") + *preview.authorName + QStringLiteral("'s message"),
                                       ApprovalTextStyle::small, this));
    if (preview.outsideContent) {
        QLabel* warning = approvalText(QStringLiteral("From outside content (a signal, webhook or outside email), not "
                                                      "written by a member. Check it before accepting."),
                                       ApprovalTextStyle::small, this);
        approvalTint(warning, t.color(ColorRole::Error));
        column->addWidget(warning);
    }
    if (preview.summary)
        column->addWidget(approvalText(*preview.summary, ApprovalTextStyle::value, this));
    for (const DocumentContributionEdit& edit : preview.edits) {
        if (!edit.oldText.isEmpty()) {
            QLabel* old = approvalText(edit.oldText, ApprovalTextStyle::small, this);
            approvalStrike(old);
            approvalTint(old, t.color(ColorRole::Error), 0.8);
            column->addWidget(old);
        }
        if (edit.newText.isEmpty()) {
            QLabel* removed = approvalText(QStringLiteral("removed"), ApprovalTextStyle::small, this);
            approvalItalic(removed);
            column->addWidget(removed);
        } else {
            QLabel* added = approvalText(edit.newText, ApprovalTextStyle::small, this);
            approvalTint(added, t.colors.success);
            column->addWidget(added);
        }
    }
    if (preview.peopleGainingAccess && *preview.peopleGainingAccess > 0) {
        const qint64 count = *preview.peopleGainingAccess;
        QLabel* line = approvalText(QString::number(count) + (count == 1 ? QStringLiteral(" person") : QStringLiteral(" people"))
                                        + QStringLiteral(" who cannot read that conversation would see it."),
                                    ApprovalTextStyle::small, this);
        approvalTint(line, t.color(ColorRole::Error));
        column->addWidget(line);
    }
    if (preview.versionNumber)
        column->addWidget(approvalText(QStringLiteral("Saved as version %1.").arg(*preview.versionNumber),
                                       ApprovalTextStyle::small, this));
}

ApprovalPreview::ApprovalPreview(const Json& preview, const QList<WaitAnswer>& answers, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("approval-preview"));
    QVBoxLayout* column = approvalColumn(this);
    if (!approvalPreviewHasBody(preview))
        return;
    _empty = false;
    if (!answers.isEmpty() && JsonRead::text(preview, "type") == QLatin1String("question")) {
        column->setSpacing(0);
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (i > 0)
                column->addSpacing(8);
            column->addWidget(approvalText(answers[i].question, ApprovalTextStyle::label, this));
            column->addWidget(approvalText(answers[i].answer, ApprovalTextStyle::value, this));
        }
        return;
    }
    if (QWidget* filing = approvalDraftFilingBody(preview)) {
        column->addWidget(filing);
        return;
    }
    if (const std::optional<PlanPreview> plan = PlanPreview::tryParse(&preview)) {
        column->addWidget(approvalPlanBody(*plan));
        return;
    }
    approvalTyped(column, this, preview);
    const QStringList beyond = approvalFilingBeyond(preview);
    if (!beyond.isEmpty())
        column->addWidget(approvalText(QStringLiteral("Also reaches ") + beyond.join(QStringLiteral(", ")),
                                       ApprovalTextStyle::small, this));
}

StoredApprovalBody::StoredApprovalBody(const Json& preview, const QList<WaitAnswer>& answers, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stored-approval-body"));
    QVBoxLayout* column = approvalColumn(this);
    if (const std::optional<MailSendArguments> mail = mailSendFromPreview(preview))
        column->addWidget(new MailSendPreview(*mail, this));
    else if (const std::optional<DocumentContributionPreview> contribution = DocumentContributionPreview::fromPreview(preview))
        column->addWidget(new DocumentContributionPreviewView(*contribution, this));
    else
        column->addWidget(new ApprovalPreview(preview, answers, this));
}

QStringList approvalCardTexts(const QWidget* root)
{
    QStringList out;
    if (root)
        approvalCollectTexts(root, out);
    return out;
}

} // namespace tolvik
