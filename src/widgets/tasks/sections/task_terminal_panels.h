#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_choice.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;

// The rows of the "Work in" panel; the rows change when GitHub's answer arrives.
class TerminalWorkInBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kWidth = 360;

    explicit TerminalWorkInBody(QList<WorkInRow> rows, QWidget* parent = nullptr);
    void setRows(QList<WorkInRow> rows);
    const QList<WorkInRow>& rows() const { return _rows; }
    // As a tap on the row would.
    void choose(int index);

Q_SIGNALS:
    void rowChosen(const tolvik::WorkInRow& row);

private:
    void rebuild();

    QList<WorkInRow> _rows;
    QVBoxLayout* _column;
};

// The body of "This computer is full": the explanation and one row per holder with "Close".
class TerminalCapacityBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kWidth = 360;

    explicit TerminalCapacityBody(TerminalCapacityRefusal refusal, QWidget* parent = nullptr);
    // The holder being closed (its button spins, every button waits); none: idle.
    void setClosing(std::optional<QString> executionId);
    const std::optional<QString>& closing() const { return _closing; }
    QList<AppButton*> closeButtons() const { return _buttons; }

Q_SIGNALS:
    void closeRequested(const QString& executionId);
    void closingChanged(bool closing);

private:
    TerminalCapacityRefusal _refusal;
    std::optional<QString> _closing;
    QList<AppButton*> _buttons;
};

} // namespace tolvik
