#include "core/document_editor/editor_protocol.h"

#include "core/document_editor/editor_wire_json.h"
#include "utils/json/json.h"

namespace tolvik {

QString editorReceiveScript(const std::string& messageJson)
{
    std::string literal;
    appendEditorJsonString(literal, messageJson);
    const QString global = QString::fromLatin1(kEditorPageGlobal);
    QString script;
    script.reserve(qsizetype(literal.size()) + 64);
    script += QStringLiteral("window.") + global + QStringLiteral(" && window.") + global + QStringLiteral(".receive(");
    script += QString::fromStdString(literal);
    script += QStringLiteral(");");
    return script;
}

std::optional<QString> hostMessageBody(const QString& post, const QString& hostKey)
{
    if (hostKey.isEmpty())
        return std::nullopt;
    const std::optional<Json> read = readEditorWireJson(post.toStdString());
    if (!read || !read->is_object())
        return std::nullopt;
    const Json& envelope = *read;
    const auto key = envelope.find("key");
    if (key == envelope.end() || !key->is_string() || QString::fromStdString(key->get<std::string>()) != hostKey)
        return std::nullopt;
    const auto message = envelope.find("message");
    if (message == envelope.end() || !message->is_string())
        return std::nullopt;
    return QString::fromStdString(message->get<std::string>());
}

EditorBridgeError::EditorBridgeError(const QString& text) : std::runtime_error(text.toStdString()) {}

EditorRequestTimeout::EditorRequestTimeout(const QString& type, qint64 durationMs)
    : std::runtime_error(QString(type + QStringLiteral(" timed out")).toStdString()), _durationMs(durationMs)
{
}

} // namespace tolvik
