#pragma once

#include "models/agent_turns/agent_presentation.h"
#include "widgets/ui/text/app_label_checklist.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AgentStatusGlyph;
class GlyphLabel;
class Pressable;

// The agent's to-do list as a small card: "N of M done", and when open one
// row per item. Open while the reply is live unless the user folded it; a
// reply that stops being live folds, whatever was chosen while it ran.
class AgentChecklist : public QWidget
{
    Q_OBJECT

public:
    AgentChecklist(const QList<AgentTodo>& todos, bool live, QWidget* parent = nullptr);

    // The same card for new inputs (the bubble's rebuild of the same reply).
    void setInputs(const QList<AgentTodo>& todos, bool live);
    // A choice the row kept from an earlier card of the same reply.
    void restoreChoice(std::optional<bool> open, bool chosenWhileLive);

    bool isOpen() const;
    QString headerText() const;
    Pressable* header() const { return _header; }
    // The working glyph shown in a folded live header, or nullptr.
    AgentStatusGlyph* headerGlyph() const { return _glyph; }
    QList<ChecklistRowState> rowStates() const;

Q_SIGNALS:
    // The user's choice, or none once the reply stopped being live.
    void choiceChanged(std::optional<bool> open, bool live);

private:
    void rebuild();

    QList<AgentTodo> _todos;
    bool _live = false;
    std::optional<bool> _openOverride;
    Pressable* _header = nullptr;
    GlyphLabel* _chevron = nullptr;
    AgentStatusGlyph* _glyph = nullptr;
    QLabel* _count = nullptr;
    QWidget* _rows = nullptr;
};

} // namespace tolvik
