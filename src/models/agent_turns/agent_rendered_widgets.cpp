#include "models/agent_turns/agent_rendered_widgets.h"

#include "utils/json/json_read.h"

#include <QRegularExpression>

#include <cmath>

namespace tolvik {

namespace {

// A result given as JSON text is decoded; text that does not decode stays text.
std::optional<Json> renderedLegacyToolResult(const Json& entry)
{
    const auto it = entry.find("result");
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get<std::string>());
        if (text.trimmed().startsWith(QLatin1Char('{'))) {
            if (std::optional<Json> decoded = parseJson(text))
                return decoded;
        }
    }
    return *it;
}

QList<AgentWidget> renderedLegacyChartWidgets(const std::vector<Json>& toolCalls)
{
    QList<AgentWidget> charts;
    for (const Json& entry : toolCalls) {
        if (!entry.is_object() || JsonRead::text(entry, "tool") != QLatin1String("generate_chart"))
            continue;
        const std::optional<Json> result = renderedLegacyToolResult(entry);
        if (!result)
            continue;
        if (JsonRead::text(entry, "status") == QLatin1String("error")
            || !JsonRead::text(entry, "error").value_or(QString()).isEmpty())
            continue;
        if (result->is_object() && JsonRead::boolean(*result, "success") == false)
            continue;
        std::optional<Json> spec;
        if (result->is_object()) {
            if (const auto data = result->find("data"); data != result->end())
                spec = agentChartSpec(*data);
        }
        AgentWidget chart{QStringLiteral("chart"), std::nullopt, spec, !spec};
        charts.append(chart);
    }
    return charts;
}

} // namespace

QList<AgentMarkdownImageRef> agentMarkdownImagesOf(const QString& markdown)
{
    static const QRegularExpression fence(QStringLiteral("```[\\s\\S]*?(```|$)|`[^`\n]*`"));
    static const QRegularExpression image(
        QStringLiteral(R"re(!\[([^\]\n]*)\]\(\s*<?([^\s)>]+)>?(?:\s+"([^"\n]*)")?\s*\))re"));
    QString text = markdown;
    text.replace(fence, QString());
    QList<AgentMarkdownImageRef> images;
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        images.append({m.captured(2), m.captured(3), m.captured(1)});
    }
    return images;
}

std::optional<Json> agentChartSpec(const std::optional<Json>& payload)
{
    if (!payload || !payload->is_object())
        return std::nullopt;
    const std::optional<QString> type = JsonRead::text(*payload, "type");
    const Json* data = JsonRead::field(*payload, "data");
    if (!type || type->isEmpty() || !data || !data->is_array())
        return std::nullopt;
    return *payload;
}

QList<AgentWidget> agentRenderedWidgets(const QList<AgentWidget>& blocks, const std::vector<Json>& toolCalls)
{
    QList<AgentWidget> charts;
    QList<AgentWidget> others;
    for (const AgentWidget& block : blocks)
        (block.kind == QLatin1String("chart") ? charts : others).append(block);
    if (charts.isEmpty())
        charts = renderedLegacyChartWidgets(toolCalls);
    return charts + others;
}

std::optional<AgentFile> agentFileOf(const AgentWidget& block)
{
    if (block.kind != QLatin1String("file") || !block.payload || !block.payload->is_object())
        return std::nullopt;
    const Json& p = *block.payload;
    const QString documentId = JsonRead::text(p, "document_id").value_or(QString());
    if (documentId.isEmpty())
        return std::nullopt;
    AgentFile file;
    file.documentId = documentId;
    file.fileName = JsonRead::text(p, "file_name").value_or(QString());
    if (file.fileName.isEmpty())
        file.fileName = QStringLiteral("File");
    if (const std::optional<double> size = JsonRead::number(p, "file_size"); size && std::isfinite(*size))
        file.fileSize = qint64(*size);
    file.replaced = JsonRead::boolean(p, "replaced") == true;
    return file;
}

std::optional<QString> agentWidgetKindLabel(const QString& kind)
{
    if (kind == QLatin1String("chart"))
        return QStringLiteral("Chart");
    if (kind == QLatin1String("prototype"))
        return QStringLiteral("Prototype");
    if (kind == QLatin1String("card"))
        return QStringLiteral("Card");
    if (kind == QLatin1String("ui_action"))
        return QStringLiteral("Action");
    if (kind == QLatin1String("browser_task"))
        return QStringLiteral("Browser task");
    if (kind == QLatin1String("file"))
        return QStringLiteral("File");
    return std::nullopt;
}

QString agentWidgetTitle(const AgentWidget& block)
{
    if (block.payload && block.payload->is_object()) {
        for (const char* key : {"title", "name", "goal"}) {
            const QString text = JsonRead::text(*block.payload, key).value_or(QString());
            if (!text.isEmpty())
                return text;
        }
    }
    if (block.action && !block.action->isEmpty())
        return *block.action;
    return agentWidgetKindLabel(block.kind).value_or(block.kind);
}

QStringList wendoToolCallNames(const std::vector<Json>& toolCalls)
{
    QStringList names;
    for (const Json& entry : toolCalls) {
        if (!entry.is_object())
            continue;
        // A "tool" that is not text reads as unnamed.
        names.append(JsonRead::text(entry, "tool").value_or(QStringLiteral("unknown")));
    }
    return names;
}

} // namespace tolvik
