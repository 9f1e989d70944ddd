#include "core/text/editor_js_serializer.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <QStringList>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kEditorJsMaxHeaderLevel = 6;

// A value written as text: a string as itself, anything else as users see it,
// nothing for a missing or null value.
QString editorJsText(const Json* value)
{
    if (!value || value->is_null())
        return {};
    if (auto text = JsonRead::text(*value))
        return *text;
    return displayText(*value);
}

QString editorJsField(const Json& data, std::string_view key)
{
    return editorJsText(JsonRead::field(data, key));
}

const Json& editorJsEmptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

const Json& editorJsItems(const Json& data)
{
    static const Json none = Json::array();
    const Json* items = JsonRead::field(data, "items");
    return items && items->is_array() ? *items : none;
}

QString editorJsBlockToMarkdown(const Json& block)
{
    const QString type = JsonRead::text(block, "type").value_or(QString());
    const Json* dataField = JsonRead::object(block, "data");
    const Json& data = dataField ? *dataField : editorJsEmptyObject();

    if (type == QLatin1String("paragraph"))
        return editorJsField(data, "text");

    if (type == QLatin1String("header")) {
        // The level comes from someone else's document: keep it to Markdown's six levels.
        const qint64 level = std::clamp<qint64>(JsonRead::truncatedInteger(data, "level").value_or(1), 1,
                                                kEditorJsMaxHeaderLevel);
        return QString(int(level), QLatin1Char('#')) + QLatin1Char(' ') + editorJsField(data, "text");
    }

    if (type == QLatin1String("list")) {
        const bool ordered = JsonRead::text(data, "style") == QStringLiteral("ordered");
        QStringList lines;
        int number = 0;
        for (const Json& item : editorJsItems(data)) {
            const QString prefix = ordered ? QString::number(++number) + QLatin1String(". ") : QStringLiteral("- ");
            lines.append(prefix + editorJsText(&item));
        }
        return lines.join(QLatin1Char('\n'));
    }

    if (type == QLatin1String("checklist")) {
        QStringList lines;
        for (const Json& item : editorJsItems(data)) {
            if (item.is_object()) {
                const bool checked = JsonRead::boolean(item, "checked").value_or(false);
                lines.append(QLatin1String(checked ? "- [x] " : "- [ ] ") + editorJsField(item, "text"));
            } else {
                lines.append(QLatin1String("- [ ] ") + editorJsText(&item));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }

    if (type == QLatin1String("quote")) {
        QString quote = QLatin1String("> ") + editorJsField(data, "text");
        const QString caption = editorJsField(data, "caption");
        if (!caption.isEmpty())
            quote += QStringLiteral("\n> \n> \u2014 ") + caption;
        return quote;
    }

    if (type == QLatin1String("code"))
        return QLatin1String("```\n") + editorJsField(data, "code") + QLatin1String("\n```");

    if (type == QLatin1String("delimiter"))
        return QStringLiteral("---");

    if (type == QLatin1String("image")) {
        const Json* file = JsonRead::object(data, "file");
        const QString url = file ? editorJsField(*file, "url") : QString();
        return QLatin1String("![") + editorJsField(data, "caption") + QLatin1String("](") + url + QLatin1Char(')');
    }

    return editorJsField(data, "text");
}

} // namespace

bool EditorJSSerializer::isValidDocumentJson(const QString& text)
{
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        return false;
    const Json* blocks = JsonRead::field(*json, "blocks");
    if (blocks && blocks->is_array())
        return true;
    return JsonRead::text(*json, "type") == QStringLiteral("editor_js_document");
}

Json EditorJSSerializer::documentFromJson(const QString& text)
{
    const auto fail = [](const QString& cause) {
        const QString message = QStringLiteral("Failed to deserialize Editor.js document: ") + cause;
        return EditorJSDocumentError(message.toStdString());
    };
    const std::optional<Json> json = parseJson(text);
    if (!json)
        throw fail(QStringLiteral("not valid JSON"));
    if (!json->is_object())
        throw fail(QStringLiteral("not a JSON object"));
    const Json* type = JsonRead::field(*json, "type");
    if (type && JsonRead::text(*type) != QStringLiteral("editor_js_document"))
        throw fail(QStringLiteral("Invalid document type: ") + editorJsText(type));

    Json document = Json::object();
    const Json* time = JsonRead::field(*json, "time");
    document["time"] = time ? *time : Json(Clock::instance().now().millis());
    const Json* blocks = JsonRead::field(*json, "blocks");
    document["blocks"] = blocks && blocks->is_array() ? *blocks : Json::array();
    const Json* version = JsonRead::field(*json, "version");
    document["version"] = version ? *version : Json("2.28.0");
    return document;
}

QString EditorJSSerializer::extractMarkdown(const Json& document)
{
    QString markdown;
    const Json* blocks = JsonRead::field(document, "blocks");
    if (!blocks || !blocks->is_array())
        return markdown;
    for (const Json& block : *blocks) {
        if (!block.is_object())
            continue;
        const QString converted = editorJsBlockToMarkdown(block);
        if (!converted.isEmpty())
            markdown += converted + QLatin1String("\n\n");
    }
    return markdown.trimmed();
}

QString EditorJSSerializer::extractMarkdownFromJson(const QString& text)
{
    try {
        return extractMarkdown(documentFromJson(text));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tolvik
