#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <stdexcept>

namespace tolvik {

// Thrown by EditorJSSerializer::documentFromJson; the message starts with
// "Failed to deserialize Editor.js document: ".
class EditorJSDocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Older document bodies are Editor.js block JSON ({"time", "blocks", "version"});
// the app edits Markdown. This recognises such a body and turns it into Markdown.
class EditorJSSerializer
{
public:
    EditorJSSerializer() = delete;

    // A JSON object whose "blocks" is a list or whose "type" is "editor_js_document".
    static bool isValidDocumentJson(const QString& text);

    // The document with exactly "time" (now in ms when absent), "blocks" (a list)
    // and "version" ("2.28.0" when absent). Throws EditorJSDocumentError for text
    // that is not a JSON object or has another document "type".
    static Json documentFromJson(const QString& text);

    // The blocks as Markdown, separated by one empty line, trimmed.
    static QString extractMarkdown(const Json& document);

    // extractMarkdown(documentFromJson(text)), or an empty text when that fails.
    static QString extractMarkdownFromJson(const QString& text);
};

} // namespace tolvik
