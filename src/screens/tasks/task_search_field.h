#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace tolvik {

class AppSearchField;
class StateContainer;

// One copy of the task search (the navigator's, the filters rail's): it shows the search text
// of the task filters and sends every edit to the store at once, so every copy shows what any
// copy typed, with the cursor at the end. Registered with its window from creation to
// destruction, in the order made.
class TaskSearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kHint = "Search tasks...";

    explicit TaskSearchField(StateContainer& state, QWidget* parent = nullptr);
    ~TaskSearchField() override;

    AppSearchField* field() const { return _field; }
    // What takes the keyboard focus.
    QLineEdit* editor() const;
    QString text() const;

private:
    QPointer<StateContainer> _state;
    AppSearchField* _field;
};

// The search field "/" focuses in the window of `state`: the first one made that holds the focus
// (or holds the focused widget), else the last one made; null when none exists.
QLineEdit* taskSearchFocusNode(StateContainer& state);

} // namespace tolvik
