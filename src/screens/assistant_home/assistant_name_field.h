#pragma once

#include "utils/time/clock.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace tolvik {

class AppButton;
class SaveStatusIndicator;
class StateContainer;
class ThemedLabel;
struct OwnAssistantState;

// The user's assistant's name, edited in place: saved 800 ms after typing
// stops, on Enter and on leaving the field, with the save state beside it,
// the validation message or a retry under it, and how everyone else sees the
// assistant below.
class AssistantNameField : public QWidget
{
public:
    explicit AssistantNameField(StateContainer& state, QWidget* parent = nullptr);
    ~AssistantNameField() override;

    QLineEdit* field() const { return _field; }
    SaveStatusIndicator* indicator() const { return _indicator; }
    ThemedLabel* message() const { return _message; }
    AppButton* retryButton() const { return _retry; }
    ThemedLabel* othersSee() const { return _othersSee; }
    // Cancels a scheduled save and saves the text when it is valid and new (or a retry).
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void typedChanged();
    void showUnder();
    void fitWidth();

    QPointer<StateContainer> _state;
    QWidget* _balance = nullptr;
    QLineEdit* _field = nullptr;
    SaveStatusIndicator* _indicator = nullptr;
    ThemedLabel* _message = nullptr;
    AppButton* _retry = nullptr;
    ThemedLabel* _othersSee = nullptr;
    TimerHandle _debounce;
    std::optional<QString> _shownError;
    QString _displayName;
    bool _filling = false;
};

} // namespace tolvik
