#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace tolvik {

class AppSpinner;

// The closed form of an inline composer: a plus (a spinner while busy) and the label, one
// accessible button; dimmed and inert while busy.
class TaskAddRow : public AppInteraction
{
    Q_OBJECT

public:
    TaskAddRow(const QString& label, int indent, const QString& semanticLabel, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setIndent(int indent);
    void setBusy(bool busy);
    // Rows at least this high (44 on narrow windows).
    void setMinimumRowHeight(int height);

    QString label() const { return _label; }
    int indent() const { return _indent; }
    bool isBusy() const { return _busy; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override;

private:
    QString _label;
    int _indent = 0;
    bool _busy = false;
    int _minimumHeight = 36;
    AppSpinner* _spinner = nullptr;
};

struct TaskComposerRowInputs
{
    int indent = 0;
    QString hint;
    QString label;
    QString name;
    bool startOpen = false;
};

// An "Add task" row that opens into a one-line field; each submitted title goes to the submit
// action and the field stays open, empty, for the next one. Escape, "Cancel" or losing focus
// while blank closes it.
class TaskComposerRow : public QWidget
{
    Q_OBJECT

public:
    using Submit = std::function<QCoro::Task<void>(QString title)>;

    TaskComposerRow(TaskComposerRowInputs inputs, Submit onSubmit, QWidget* parent = nullptr);
    ~TaskComposerRow() override;

    // New texts for a reused row; an open composer stays open with its text.
    void setInputs(TaskComposerRowInputs inputs);
    void setOnSubmit(Submit onSubmit) { _onSubmit = std::move(onSubmit); }

    const TaskComposerRowInputs& inputs() const { return _in; }
    bool isOpen() const { return _open; }
    bool isBusy() const { return _busy; }
    void open();
    void close();
    // Runs a submit of the field's text (Enter and the create button do).
    void submit();

    TaskAddRow* addRow() const { return _addRow; }
    QLineEdit* field() const { return _field; }
    AppInteraction* createButton() const;
    AppInteraction* cancelButton() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The composer closed (Escape, "Cancel", or focus left it blank).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> runSubmit(QString title);
    void apply();

    TaskComposerRowInputs _in;
    Submit _onSubmit;
    TaskAddRow* _addRow = nullptr;
    QWidget* _openRow = nullptr;
    QLineEdit* _field = nullptr;
    class ActionButton;
    ActionButton* _create = nullptr;
    ActionButton* _cancel = nullptr;
    bool _open = false;
    bool _busy = false;
};

} // namespace tolvik
