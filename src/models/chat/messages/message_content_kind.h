#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Which view fills a message row's content region, first match wins.
enum class MessageContentKind {
    linkPreview,          // a text that is one outside address
    text,                 // the truncatable text, with the trailing time
    linkPreviewWithCaption,
    video,
    audioPlayer,          // a file message in an audio format, already uploaded
    fileWithCaption,
    file,
    image,
    systemMarkdown,
    prReview,
    wizard,
    agentGenerating,
    agentToolCalls,
    agentMarkdown,
    textWithoutTime,      // call and workflow messages, audio without a file
    audioMessage,         // a voice message, with the upload controls
    poll,
};

struct MessageContentChoice
{
    MessageContentKind kind = MessageContentKind::text;
    // linkPreviewWithCaption: the first address; prReview: the agent task id.
    QString value;
};

MessageContentChoice chooseMessageContent(const ChatMessage& message);

// The 16 audio file endings (lower case, without the dot).
bool isAudioExtension(const QString& extension);
// The part after the last ".", lower-cased; none without a dot.
std::optional<QString> fileExtension(const QString& fileName);
// A voice message, or a file whose ending is audio and not video.
bool rendersAsAudio(const ChatMessage& message);
// The file is still a local file being uploaded.
bool isUploadingMedia(const ChatMessage& message);
// One outside http(s) address and nothing else (a leading "🔗 " allowed).
bool isPureLinkMessage(const QString& content);
// The trimmed content without a leading "🔗 ": the address of a pure-link message.
QString pureLinkText(const QString& content);
// The trimmed content is empty or exactly "…".
bool isWendoThinkingPlaceholder(const QString& content);
// Still being written: queued, streaming or waiting for input; without a
// generation status, while the content is the thinking placeholder.
bool isAgentGenerating(const ChatMessage& message);

} // namespace tolvik

namespace tolvik {

// The content without the agent's answered wait record: unchanged without a
// record or answers; empty when it is only the record; else without a
// trailing blank line and the record's text.
QString contentWithoutWaitRecord(const QString& content, const std::optional<Json>& aiContext);

} // namespace tolvik
