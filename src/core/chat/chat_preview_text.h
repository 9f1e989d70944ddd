#pragma once

#include <QString>

namespace tolvik {

// One-line plain previews of message text (room list, thread rows, pinned
// bars, titles): mention tokens read as "@" and their label, no autolink
// brackets, no HTML tags, no Markdown marks, white space collapsed.
QString chatPreviewText(const QString& text);

// The text without Markdown marks (fences, inline code, quote, rule, heading
// and list markers, links and images, emphasis), white space collapsed, trimmed.
// Emphasis marks inside web addresses and inside words are kept.
QString markdownToPreview(const QString& text);

} // namespace tolvik
