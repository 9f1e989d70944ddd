#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QVBoxLayout;

namespace tolvik {

class AppInteraction;
class KeyResultRow;
class SubtaskProgressBar;
class TaskSection;
class ThemedLabel;

// "Key results": the task's key results text as a checklist of its "- [ ]" lines, each ticked with
// one press (only its mark is rewritten), or as free text while editing or when it has no such
// line. changed() tells every new text; commitRequested() asks the page to write it: on a tick,
// on leaving the field and on "Done", once per change.
class TaskKeyResultsSection : public QWidget
{
    Q_OBJECT

public:
    TaskKeyResultsSection(const QString& text, bool editable, QWidget* parent = nullptr);
    ~TaskKeyResultsSection() override;

    // Text from elsewhere: taken only while not editing.
    void setText(const QString& text);
    QString text() const;
    bool isEditing() const { return _editing; }
    bool checklistShown() const;
    QPlainTextEdit* editor() const { return _editor; }
    // "2/3 · 67%"; empty without checklist lines.
    QString progressText() const;
    // "Edit" or "Done"; none when not editable.
    AppInteraction* editToggle() const;
    QString editToggleText() const;
    QList<KeyResultRow*> rows() const { return _rows; }
    // What pressing the row of that checklist line does.
    void toggleLine(int index);
    void pressEditToggle();

Q_SIGNALS:
    void changed(const QString& text);
    void commitRequested(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    void refresh();

    bool _editable;
    bool _editing = false;
    QString _lastCommitted;
    QPlainTextEdit* _editor = nullptr;
    TaskSection* _frame = nullptr;
    ThemedLabel* _progress = nullptr;
    AppInteraction* _toggle = nullptr;
    SubtaskProgressBar* _bar = nullptr;
    QWidget* _checklist = nullptr;
    QVBoxLayout* _checklistColumn = nullptr;
    QList<KeyResultRow*> _rows;
};

} // namespace tolvik
