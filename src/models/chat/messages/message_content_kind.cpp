#include "models/chat/messages/message_content_kind.h"

#include "core/chat/chat_wire_readers.h"
#include "core/links/internal_links.h"
#include "core/text/link_recognition.h"
#include "models/chat/messages/chat_message.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

QString contentKindLinkText(const QString& content)
{
    QString text = content.trimmed();
    if (text.startsWith(QStringLiteral("🔗 ")))
        text = text.mid(QStringLiteral("🔗 ").size()).trimmed();
    return text;
}

bool contentKindFileCarriesCaption(const ChatMessage& message)
{
    const QString content = message.content.trimmed();
    return !content.isEmpty() && content != message.fileName.value_or(QString()).trimmed() &&
           content != QStringLiteral("📄 Document");
}

const Json* contentKindAiValue(const ChatMessage& message, const char* key)
{
    if (!message.aiContext || !message.aiContext->is_object())
        return nullptr;
    const auto it = message.aiContext->find(key);
    return it == message.aiContext->end() || it->is_null() ? nullptr : &*it;
}

bool contentKindInlineMention(const ChatMessage& message)
{
    const Json* value = contentKindAiValue(message, "inline_mention");
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

bool isAudioExtension(const QString& extension)
{
    static const QStringList endings{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"),  QStringLiteral("aac"),
        QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("oga"), QStringLiteral("opus"),
        QStringLiteral("flac"), QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("aifc"),
        QStringLiteral("amr"), QStringLiteral("weba"), QStringLiteral("caf"),  QStringLiteral("3ga")};
    return endings.contains(extension.toLower());
}

std::optional<QString> fileExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    return fileName.mid(dot + 1).toLower();
}

bool rendersAsAudio(const ChatMessage& message)
{
    if (message.messageType == MessageType::audio)
        return true;
    if (message.messageType != MessageType::file || !message.fileName)
        return false;
    const std::optional<QString> ext = fileExtension(*message.fileName);
    return ext && isAudioExtension(*ext) && !isVideoExtension(*ext);
}

bool isUploadingMedia(const ChatMessage& message)
{
    return message.fileUrl && message.fileUrl->startsWith(QLatin1String("file://"));
}

QString pureLinkText(const QString& content)
{
    return contentKindLinkText(content);
}

bool isPureLinkMessage(const QString& content)
{
    static const QRegularExpression whole(QStringLiteral(R"(^https?://\S+$)"), QRegularExpression::CaseInsensitiveOption);
    // Told apart without a copy first: a long text that does not start with an address is no link.
    QStringView start = QStringView(content).trimmed();
    if (start.startsWith(QStringLiteral("🔗 ")))
        start = start.mid(QStringLiteral("🔗 ").size()).trimmed();
    if (!start.startsWith(u"http", Qt::CaseInsensitive))
        return false;
    const QString text = contentKindLinkText(content);
    return whole.match(text).hasMatch() && !parseInternalLink(text).has_value();
}

bool isWendoThinkingPlaceholder(const QString& content)
{
    const QString trimmed = content.trimmed();
    return trimmed.isEmpty() || trimmed == QStringView(u"\u2026");
}

bool isAgentGenerating(const ChatMessage& message)
{
    // Replies from before generation statuses were sent show the placeholder while written.
    if (!message.generationStatus)
        return isWendoThinkingPlaceholder(message.content);
    const AgentGenerationStatus status = *message.generationStatus;
    return status == AgentGenerationStatus::queued || status == AgentGenerationStatus::streaming ||
           status == AgentGenerationStatus::needsInput;
}

MessageContentChoice chooseMessageContent(const ChatMessage& message)
{
    using K = MessageContentKind;
    const bool hasFileUrl = message.fileUrl && !message.fileUrl->isEmpty();
    switch (message.messageType) {
    case MessageType::text: {
        if (isPureLinkMessage(message.content))
            return {K::linkPreview, {}};
        const std::optional<UrlSpan> first = extractFirstUrlSpan(message.content);
        if (!first)
            return {K::text, {}};
        if (first->start >= 2 && QStringView(message.content).mid(first->start - 2, 2) == QLatin1String("]("))
            return {K::text, {}};
        return {K::linkPreviewWithCaption, first->url};
    }
    case MessageType::file: {
        if (message.fileName) {
            if (const std::optional<QString> ext = fileExtension(*message.fileName)) {
                if (isVideoExtension(*ext))
                    return {K::video, {}};
                if (isAudioExtension(*ext) && hasFileUrl)
                    return {K::audioPlayer, {}};
            }
        }
        return {contentKindFileCarriesCaption(message) ? K::fileWithCaption : K::file, {}};
    }
    case MessageType::image: return {K::image, {}};
    case MessageType::system: return {K::systemMarkdown, {}};
    case MessageType::aiResponse: {
        const Json* agentType = contentKindAiValue(message, "agent_type");
        const Json* taskId = contentKindAiValue(message, "agent_task_id");
        // The review view needs a text id; another value reads as absent.
        if (agentType && agentType->is_string() && agentType->get<std::string>() == "pr_review" && taskId &&
            taskId->is_string())
            return {K::prReview, QString::fromStdString(taskId->get<std::string>())};
        if (message.aiMessageContent)
            return {K::wizard, {}};
        const bool inlineMention = contentKindInlineMention(message);
        if (isAgentGenerating(message) && inlineMention)
            return {K::agentGenerating, {}};
        const Json* toolCalls = contentKindAiValue(message, "tool_calls");
        if (inlineMention && toolCalls && toolCalls->is_array() && !toolCalls->empty())
            return {K::agentToolCalls, {}};
        return {K::agentMarkdown, {}};
    }
    case MessageType::call:
    case MessageType::workflowOptions: return {K::textWithoutTime, {}};
    case MessageType::audio: return {hasFileUrl ? K::audioMessage : K::textWithoutTime, {}};
    case MessageType::video: return {K::video, {}};
    case MessageType::poll: return {K::poll, {}};
    }
    return {K::text, {}};
}

} // namespace tolvik

namespace tolvik {

QString contentWithoutWaitRecord(const QString& content, const std::optional<Json>& aiContext)
{
    if (!aiContext || !aiContext->is_object())
        return content;
    const auto record = aiContext->find("wait_record");
    if (record == aiContext->end() || !record->is_object())
        return content;
    const auto text = record->find("text");
    if (text == record->end() || !text->is_string() || text->get<std::string>().empty())
        return content;
    bool answered = false;
    if (const auto answers = record->find("answers"); answers != record->end() && answers->is_object()) {
        for (const auto& [id, list] : answers->items()) {
            if (!list.is_array())
                continue;
            for (const Json& pair : list)
                answered = answered || (pair.is_object() && pair.contains("question") && pair["question"].is_string() &&
                                        pair.contains("answer") && pair["answer"].is_string());
        }
    }
    if (!answered)
        return content;
    const QString recordText = QString::fromStdString(text->get<std::string>());
    if (content == recordText)
        return QString();
    const QString ending = QStringLiteral("\n\n") + recordText;
    if (content.endsWith(ending))
        return content.left(content.size() - ending.size());
    return content;
}

} // namespace tolvik
