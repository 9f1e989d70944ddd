#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// A file an agent wrote into a document, from a "file" block.
struct AgentFile
{
    QString documentId;
    QString fileName;
    std::optional<qint64> fileSize;
    bool replaced = false;

    bool operator==(const AgentFile&) const = default;
};

// An image a reply's Markdown names: ![alt](uri "title").
struct AgentMarkdownImageRef
{
    QString uri;
    QString title;
    QString alt;

    bool operator==(const AgentMarkdownImageRef&) const = default;
};

// The images of a reply's Markdown, in order; code spans and fences are not read.
QList<AgentMarkdownImageRef> agentMarkdownImagesOf(const QString& markdown);

// The blocks to draw: the presentation's charts first, then its other blocks;
// without charts of its own, the charts of "generate_chart" tool calls.
QList<AgentWidget> agentRenderedWidgets(const QList<AgentWidget>& blocks, const std::vector<Json>& toolCalls);
// A copy of the payload when it has a non-empty text "type" and a "data" list.
std::optional<Json> agentChartSpec(const std::optional<Json>& payload);
std::optional<AgentFile> agentFileOf(const AgentWidget& block);
// "Chart", "Prototype", "Card", "Action", "Browser task", "File"; none for other kinds.
std::optional<QString> agentWidgetKindLabel(const QString& kind);
// The payload's "title", "name" or "goal", else the action, the kind's label, the kind.
QString agentWidgetTitle(const AgentWidget& block);
// The tool of each map entry, "unknown" when it names none.
QStringList wendoToolCallNames(const std::vector<Json>& toolCalls);

} // namespace tolvik
