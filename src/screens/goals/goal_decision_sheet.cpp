#include "screens/goals/goal_decision_sheet.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

GoalDecisionSheet::GoalDecisionSheet(QString title, QStringList choiceLabels, int initialChoice,
                                     QList<DecisionField> fields, QString actionLabel, Submit submit, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _labels(std::move(choiceLabels)), _choice(initialChoice),
      _fields(std::move(fields)), _submit(std::move(submit))
{
    setObjectName(QStringLiteral("goal-decision-sheet"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (_labels.size() >= 2) {
        auto* choices = new WrapRow(6);
        choices->setObjectName(QStringLiteral("decision-choices"));
        choices->setAccessibleName(_title);
        for (qsizetype i = 0; i < _labels.size(); ++i) {
            auto* button = new AppButton(_labels.at(i));
            button->setObjectName(QStringLiteral("decision-choice-") + _labels.at(i));
            button->setSize(AppButtonSize::sm);
            connect(button, &AppInteraction::tapped, this, [this, i] {
                if (!_submitting)
                    setChoice(int(i));
            });
            choices->add(button);
            _choiceButtons.append(button);
        }
        choices->fillWidth(320);
        column->addWidget(choices);
    }

    for (const DecisionField& field : _fields) {
        auto* label = new QLabel(field.label);
        label->setTextFormat(Qt::PlainText);
        label->setFont(AppleTypography::captionStyle().toFont());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.ink(50));
        label->setPalette(palette);
        column->addWidget(label);
        auto* input = new AppInput(AppInputVariant::standard, 4);
        input->setObjectName(QStringLiteral("decision-field-") + field.key);
        if (field.hint)
            input->setHintText(*field.hint);
        connect(input, &AppInput::textChanged, this, [this] { refresh(); });
        column->addWidget(input);
        _inputs.append(input);
    }

    // The panel takes these into its action row.
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setObjectName(QStringLiteral("decision-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setSize(AppButtonSize::md);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (!_submitting)
            Q_EMIT closeRequested();
    });
    _action = new AppButton(actionLabel, this);
    _action->setObjectName(QStringLiteral("decision-submit"));
    _action->setVariant(AppButtonVariant::primary);
    _action->setSize(AppButtonSize::md);
    connect(_action, &AppInteraction::tapped, this, [this] { spawn(this->submit(), "submit a goal decision"); });
    refresh();
}

GoalDecisionSheet::~GoalDecisionSheet() = default;

void GoalDecisionSheet::setChoice(int choice)
{
    if (choice < 0 || choice >= _labels.size() || choice == _choice)
        return;
    _choice = choice;
    refresh();
}

bool GoalDecisionSheet::isComplete() const
{
    for (const AppInput* input : _inputs)
        if (input->text().trimmed().isEmpty())
            return false;
    return true;
}

DecisionTexts GoalDecisionSheet::texts() const
{
    DecisionTexts texts;
    for (qsizetype i = 0; i < _fields.size(); ++i)
        texts.insert(_fields.at(i).key, _inputs.at(i)->text().trimmed());
    return texts;
}

AppInput* GoalDecisionSheet::field(const QString& key) const
{
    for (qsizetype i = 0; i < _fields.size(); ++i)
        if (_fields.at(i).key == key)
            return _inputs.at(i);
    return nullptr;
}

AppButton* GoalDecisionSheet::choiceButton(const QString& label) const
{
    const qsizetype at = _labels.indexOf(label);
    return at >= 0 && at < _choiceButtons.size() ? _choiceButtons.at(at) : nullptr;
}

void GoalDecisionSheet::refresh()
{
    for (qsizetype i = 0; i < _choiceButtons.size(); ++i) {
        AppButton* button = _choiceButtons.at(i);
        const bool current = i == _choice;
        button->setVariant(current ? AppButtonVariant::secondary : AppButtonVariant::outline);
        button->setAccessibleDescription(current ? QStringLiteral("selected") : QString());
        button->setInteractionEnabled(!_submitting);
    }
    for (AppInput* input : _inputs)
        input->setFieldEnabled(!_submitting);
    _cancel->setInteractionEnabled(!_submitting);
    _action->setLoading(_submitting);
    _action->setInteractionEnabled(isComplete() && !_submitting);
}

QCoro::Task<void> GoalDecisionSheet::submit()
{
    if (!isComplete() || _submitting)
        co_return;
    QPointer<GoalDecisionSheet> self(this);
    _submitting = true;
    refresh();
    Q_EMIT submittingChanged(true);
    QCoro::Task<bool> answer = _submit(_choice, texts());
    const bool taken = co_await answer;
    if (!self)
        co_return;
    _submitting = false;
    refresh();
    Q_EMIT submittingChanged(false);
    if (taken)
        Q_EMIT closeRequested();
}

QCoro::Task<void> showGoalDecisionSheet(QWidget* context, QString title, QStringList choiceLabels, int initialChoice,
                                        QList<DecisionField> fields, GoalDecisionSheet::Submit submit,
                                        QString actionLabel)
{
    PanelBuilder builder = [&](PanelRoute& route) -> QWidget* {
        auto* sheet = new GoalDecisionSheet(title, choiceLabels, initialChoice, fields, actionLabel, submit);
        QPointer<PanelRoute> owner(&route);
        QObject::connect(sheet, &GoalDecisionSheet::closeRequested, sheet, [owner] {
            if (owner && !owner->isFinished())
                owner->close(true);
        });
        QObject::connect(sheet, &GoalDecisionSheet::submittingChanged, sheet, [owner](bool submitting) {
            if (owner)
                owner->setDismissible(!submitting);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(title), sheet, {sheet->cancelButton(), sheet->submitButton()},
                                 360, 0, false, true);
    };
    PanelRoute* route = openAdaptivePanel(context, builder);
    QCoro::Task<std::optional<std::any>> closed = route->result();
    co_await closed;
}

} // namespace tolvik
