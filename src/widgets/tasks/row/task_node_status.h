#pragma once

#include "models/agent_turns/node_agent.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AgentStatusGlyph;
class AppSpinner;

// What is going on at a node of the task tree.
struct TaskNodeStatusInput
{
    QString title; // the node's title, for the accessible texts
    bool saving = false;
    std::optional<NodeAgent> agent;
    qint64 unreadCount = 0;
    bool hasUpdates = false;

    bool operator==(const TaskNodeStatusInput&) const = default;
};

// The mark at the end of a node, the first that applies: a spinner while saving,
// the agent's glyph, an unread pill ("99+" from 100), a dot for updates; else
// nothing and no space. Read out once as a whole, with the exact count.
class TaskNodeStatus : public QWidget
{
    Q_OBJECT

public:
    enum class Mark { none, saving, agent, unread, updates };

    static constexpr int kDotSize = 6;
    static constexpr int kPillHeight = 16;

    explicit TaskNodeStatus(TaskNodeStatusInput input = {}, QWidget* parent = nullptr);
    ~TaskNodeStatus() override;

    void setInput(const TaskNodeStatusInput& input);
    const TaskNodeStatusInput& input() const { return _input; }

    static Mark markFor(const TaskNodeStatusInput& input);
    // "99" up to 99, "99+" from 100.
    static QString unreadText(qint64 count);
    // The one accessible text of the mark; empty for none.
    static QString accessibleTextFor(const TaskNodeStatusInput& input);

    Mark mark() const { return _mark; }
    // The pill's text; empty unless the mark is the unread pill.
    QString pillText() const;
    AppSpinner* spinner() const { return _spinner; }
    AgentStatusGlyph* agentGlyph() const { return _agentGlyph; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    TaskNodeStatusInput _input;
    Mark _mark = Mark::none;
    AppSpinner* _spinner = nullptr;
    AgentStatusGlyph* _agentGlyph = nullptr;
    QFont _pillFont;
    int _pillTextWidth = 0;
};

// "Sample" in the theme's warning colour on a light tint of it, on sample tasks.
class TaskSampleBadge : public QWidget
{
    Q_OBJECT

public:
    explicit TaskSampleBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont _font;
    int _textWidth = 0;
};

} // namespace tolvik
