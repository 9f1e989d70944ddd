#pragma once

#include "models/linked_work/history_entry.h"
#include "models/tasks/records/task_version_snapshot.h"

#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;

// The strip above a version shown in place of the editor: "Viewing version N" and
// "Back to editing", which asks to leave.
class TaskVersionPreviewBar : public QWidget
{
    Q_OBJECT

public:
    explicit TaskVersionPreviewBar(std::optional<qint64> versionNumber, QWidget* parent = nullptr);

    QString text() const;
    AppButton* exitButton() const { return _exit; }

Q_SIGNALS:
    void exitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    AppButton* _exit = nullptr;
};

// One saved version of a task, read only: status and priority, "Description", "Relations" and
// "Content", each only when the snapshot has it, else "(no content captured for this version)".
class TaskVersionPreview : public QScrollArea
{
    Q_OBJECT

public:
    explicit TaskVersionPreview(const HistoryEntry& entry, QWidget* parent = nullptr);

    const TaskVersionSnapshot& snapshot() const { return _snapshot; }
    // The section labels shown, in order ("Description", "Relations", "Content").
    QStringList sectionTitles() const { return _sections; }
    // Every text the preview shows, in order (for tests and the accessible reading).
    QStringList shownTexts() const { return _texts; }
    bool statusLineShown() const { return _statusLine; }

private:
    TaskVersionSnapshot _snapshot;
    QStringList _sections;
    QStringList _texts;
    bool _statusLine = false;
};

} // namespace tolvik
