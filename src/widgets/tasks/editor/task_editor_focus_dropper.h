#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvik {

// Ends text editing on the task page when the user presses outside the focused text field:
// every press inside the page is looked at (also those a child handles); a press inside the
// focused field, or while a control that is not a text field has focus, keeps the focus.
class TaskEditorFocusDropper : public QObject
{
public:
    explicit TaskEditorFocusDropper(QWidget* page);
    ~TaskEditorFocusDropper() override;

    // The text field around `focused` that a press must hit to keep the focus, or null.
    static QWidget* textFieldAround(QWidget* focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _page;
};

} // namespace tolvik
