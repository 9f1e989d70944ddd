#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// "Tasks Detected in Document" as the page offers it: a task with every part (priority, text,
// due date, subtasks), a low one with a due date, and one with only a title.
class TaskDetectionGallery : public QWidget
{
public:
    explicit TaskDetectionGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip on a coding agent's session page in its three kinds: a summary with its turns and a
// linked transcript, a tool-call log with its note, and the raw transcript itself.
class ClaudeSessionPanelGallery : public QWidget
{
public:
    explicit ClaudeSessionPanelGallery(QWidget* parent = nullptr);
    ~ClaudeSessionPanelGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
