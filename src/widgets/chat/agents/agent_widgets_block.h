#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "utils/json/json.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace tolvik {

class Pressable;

// Hands editor nodes (maps with "type" and "attrs") to the add-to-document
// sheet, named by what they are ("Chart", "Image").
using AgentAddToDocument = std::function<void(QWidget* context, const Json& nodes, const QString& label)>;
using AgentOpenDocument = std::function<void(const QString& documentId)>;

// The editor nodes a chart or an image is added to a document as.
Json agentChartNodes(const Json& spec);
Json agentImageNodes(const QString& uri, const QString& alt);

// A small outlined "Add to document" chip.
class AgentAddToDocumentChip : public QWidget
{
    Q_OBJECT

public:
    AgentAddToDocumentChip(Json nodes, QString label, AgentAddToDocument onAdd, QWidget* parent = nullptr);
    const Json& nodes() const { return _nodes; }
    QString label() const { return _label; }
    Pressable* button() const { return _button; }

private:
    Json _nodes;
    QString _label;
    Pressable* _button;
};

// An image named in an agent reply's Markdown: for http and https to a public
// host the picture with rounded corners and an "Add to document" chip; for
// anything else, loopback and private hosts included, the alt text alone.
QWidget* agentMarkdownImage(const QString& uri, const QString& title, const QString& alt,
                            const ChatMediaServices& media, AgentAddToDocument onAdd = {}, QWidget* parent = nullptr);

// The blocks an agent rendered, stacked 4 apart: charts, cards, prototypes,
// actions, browser tasks and files; a truncated block is a tile saying so.
class AgentWidgetsBlock : public QWidget
{
    Q_OBJECT

public:
    // `media` loads the browser tasks' screenshots.
    AgentWidgetsBlock(const QList<AgentWidget>& blocks, const ChatMediaServices& media, AgentOpenDocument onOpenDocument,
                      AgentAddToDocument onAddToDocument = {}, QWidget* parent = nullptr);

    // What each drawn block is ("chart", "tile", "file", "browser_task", "too_large"), in order.
    QStringList drawnForms() const { return _forms; }
    // The text of each tile drawn, in order.
    QStringList tileTexts() const { return _tiles; }

private:
    QWidget* block(const AgentWidget& widget);

    ChatMediaServices _media;
    AgentOpenDocument _onOpenDocument;
    AgentAddToDocument _onAddToDocument;
    QStringList _forms;
    QStringList _tiles;
};

// Older replies' tool calls, folded under "Used N tools"; open, one line each.
class AgentToolCallsSummary : public QWidget
{
    Q_OBJECT

public:
    explicit AgentToolCallsSummary(const std::vector<Json>& toolCalls, QWidget* parent = nullptr);

    QString headerText() const;
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    Pressable* header() const { return _header; }
    // The lines shown when open.
    QStringList lineTexts() const;

private:
    QStringList _names;
    bool _expanded = false;
    Pressable* _header = nullptr;
    QWidget* _lines = nullptr;
};

} // namespace tolvik
