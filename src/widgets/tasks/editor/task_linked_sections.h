#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace tolvik {

class AnchoredMenu;
class TaskEntityRow;
class TaskSection;

// The key results of a task as one plain text: every edit is told by changed(), and leaving the
// field asks for the text to be written (commitRequested) — the page writes it only when it
// differs from the task's.
class TaskKeyResultsSection : public QWidget
{
    Q_OBJECT

public:
    TaskKeyResultsSection(const QString& text, bool editable, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QPlainTextEdit* editor() const { return _editor; }

Q_SIGNALS:
    void changed(const QString& text);
    void commitRequested(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* _editor = nullptr;
};

// The first image of the task's description, set apart: its alternative text ("Reported
// screenshot" when it has none) and an "Open" action.
class TaskScreenshotSection : public QWidget
{
    Q_OBJECT

public:
    TaskScreenshotSection(const QString& url, const QString& alt, QWidget* parent = nullptr);

    const QString& url() const { return _url; }
    QString caption() const;

Q_SIGNALS:
    void openRequested(const QString& url);

private:
    QString _url;
    QString _caption;
};

// One child task in the subtasks section.
struct TaskSubtaskRow
{
    QString id;
    QString title; // empty: "Untitled task"
    QString status; // the status label
    bool operator==(const TaskSubtaskRow&) const = default;
};

// The subtasks of a task, each row opening its task, above a footer of the views the page
// gives (stacked left-aligned, 4 apart on desktop widths, else 12).
class TaskSubtasksSection : public QWidget
{
    Q_OBJECT

public:
    TaskSubtasksSection(QList<TaskSubtaskRow> rows, QList<QWidget*> footer, QWidget* parent = nullptr);

    const QList<TaskSubtaskRow>& rows() const { return _rows; }
    QList<TaskEntityRow*> rowViews() const { return _rowViews; }
    QWidget* footer() const { return _footer; }
    // The gap between footer items for a window width.
    static int footerSpacing(double windowWidth);

Q_SIGNALS:
    void openRequested(const QString& taskId);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFooter();

    QList<TaskSubtaskRow> _rows;
    QList<TaskEntityRow*> _rowViews;
    QWidget* _footer = nullptr;
};

// The menu of the sections still hidden ("Subtasks", "Key results"), opened from the
// add-section button, 192 wide below it; choosing a row tells its key.
class TaskAddSectionMenu : public QWidget
{
    Q_OBJECT

public:
    explicit TaskAddSectionMenu(QStringList hiddenKeys, QWidget* parent = nullptr);

    const QStringList& keys() const { return _keys; }
    AnchoredMenu* menu() const { return _menu; }

Q_SIGNALS:
    void sectionChosen(const QString& key);

private:
    QStringList _keys;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
