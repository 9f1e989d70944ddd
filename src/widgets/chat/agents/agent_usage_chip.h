#pragma once

#include "models/agent_turns/agent_presentation.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AnchoredMenu;

// The rows of a reply's usage menu, as (label, value), in order.
QList<QPair<QString, QString>> agentUsageRows(const AgentUsage& usage);

// The short name of the model that answered, on a small capsule; a click
// (or a secondary click) opens the menu of token counts, latency, cost and run id.
class AgentUsageChip : public QWidget
{
public:
    AgentUsageChip(const AgentUsage& usage, const std::optional<QString>& runId, QWidget* parent = nullptr);

    // The pill's text.
    QString text() const;
    AnchoredMenu* menu() const { return _menu; }

private:
    QList<QWidget*> menuRows() const;

    AgentUsage _usage;
    std::optional<QString> _runId;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
