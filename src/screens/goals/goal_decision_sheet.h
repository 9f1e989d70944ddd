#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class AppInput;

// One choice of a decision: its value and label.
template<typename T>
struct DecisionChoice
{
    T value;
    QString label;
};

// One written text of a decision: the key it is handed over under, its label and placeholder.
struct DecisionField
{
    QString key;
    QString label;
    std::optional<QString> hint;
};

using DecisionTexts = QHash<QString, QString>;

// One choice out of a few plus written texts. The action stays off until every text holds more
// than white space; a submit hands the chosen place and the trimmed texts to the handler and
// asks to close only when it answers true. While one runs the sheet takes no input.
class GoalDecisionSheet : public QWidget
{
    Q_OBJECT

public:
    // `choice` is the place among `choiceLabels`; -1 when there is no choice to show.
    using Submit = std::function<QCoro::Task<bool>(int choice, DecisionTexts texts)>;

    GoalDecisionSheet(QString title, QStringList choiceLabels, int initialChoice, QList<DecisionField> fields,
                      QString actionLabel, Submit submit, QWidget* parent = nullptr);
    ~GoalDecisionSheet() override;

    const QString& title() const { return _title; }
    int choice() const { return _choice; }
    void setChoice(int choice);
    bool isComplete() const;
    bool isSubmitting() const { return _submitting; }
    DecisionTexts texts() const;

    // Null for a field key or label the sheet lacks.
    AppInput* field(const QString& key) const;
    AppButton* choiceButton(const QString& label) const;
    // Handed to the panel's action row; parented here until then.
    AppButton* cancelButton() const { return _cancel; }
    AppButton* submitButton() const { return _action; }

    // Ignored while incomplete or already submitting.
    [[nodiscard]] QCoro::Task<void> submit();

Q_SIGNALS:
    // Cancel, or a submit answered true.
    void closeRequested();
    void submittingChanged(bool submitting);

private:
    void refresh();

    QString _title;
    QStringList _labels;
    int _choice;
    QList<DecisionField> _fields;
    Submit _submit;
    QList<AppButton*> _choiceButtons;
    QList<AppInput*> _inputs;
    AppButton* _cancel = nullptr;
    AppButton* _action = nullptr;
    bool _submitting = false;
};

// Opens the sheet in an adaptive panel over the window of `context` (a dialog 360 wide, a sheet
// with a grab handle on narrow windows; dismissible by a tap outside except while submitting) and
// completes when the panel closes.
[[nodiscard]] QCoro::Task<void> showGoalDecisionSheet(QWidget* context, QString title, QStringList choiceLabels,
                                                      int initialChoice, QList<DecisionField> fields,
                                                      GoalDecisionSheet::Submit submit, QString actionLabel);

// The same over values: the handler gets the chosen value (the initial one when nothing is shown
// to choose from).
template<typename T>
[[nodiscard]] QCoro::Task<void> showGoalDecision(QWidget* context, QString title, QList<DecisionChoice<T>> choices,
                                                 QList<DecisionField> fields, T initial,
                                                 std::function<QCoro::Task<bool>(T, DecisionTexts)> submit,
                                                 QString actionLabel)
{
    QStringList labels;
    int initialAt = -1;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        labels.append(choices.at(i).label);
        if (initialAt < 0 && choices.at(i).value == initial)
            initialAt = int(i);
    }
    GoalDecisionSheet::Submit byPlace = [choices, initial, submit](int at, DecisionTexts texts) {
        const T value = at >= 0 && at < choices.size() ? choices.at(at).value : initial;
        return submit(value, std::move(texts));
    };
    QCoro::Task<void> shown = showGoalDecisionSheet(context, std::move(title), std::move(labels), initialAt,
                                                    std::move(fields), std::move(byPlace), std::move(actionLabel));
    co_await shown;
}

} // namespace tolvik
