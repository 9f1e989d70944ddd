#include "core/document_editor/editor_protocol.h"

#include "core/document_editor/editor_wire_json.h"
#include "utils/json/json.h"

namespace tolvik {

QString editorReceiveScript(const std::string& messageJson)
{
    const std::string global = kEditorPageGlobal;
    std::string script = "window." + global + " && window." + global + ".receive(";
    appendEditorJsonString(script, messageJson);
    script += ");";
    return QString::fromStdString(script);
}

std::optional<QString> hostMessageBody(const QString& post, const QString& hostKey)
{
    std::optional<std::string> body = hostMessageUtf8(post, hostKey);
    if (!body)
        return std::nullopt;
    return QString::fromStdString(*body);
}

std::optional<std::string> hostMessageUtf8(const QString& post, const QString& hostKey)
{
    if (hostKey.isEmpty())
        return std::nullopt;
    std::optional<Json> read = readEditorWireJson(post.toStdString());
    if (!read || !read->is_object())
        return std::nullopt;
    Json& envelope = *read;
    const auto key = envelope.find("key");
    if (key == envelope.end() || !key->is_string() || QString::fromStdString(key->get<std::string>()) != hostKey)
        return std::nullopt;
    const auto message = envelope.find("message");
    if (message == envelope.end() || !message->is_string())
        return std::nullopt;
    return std::move(message->get_ref<std::string&>());
}

EditorBridgeError::EditorBridgeError(const QString& text) : std::runtime_error(text.toStdString()) {}

EditorRequestTimeout::EditorRequestTimeout(const QString& type, qint64 durationMs)
    : std::runtime_error(QString(type + QStringLiteral(" timed out")).toStdString()), _durationMs(durationMs)
{
}

} // namespace tolvik
