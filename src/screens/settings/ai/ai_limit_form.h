#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace tolvik {

class AppButton;
class AppInput;
class ThemedLabel;

// Saves a new limit (none clears it); answers true when it was saved.
using AiLimitSave = std::function<QCoro::Task<bool>(std::optional<double>)>;

// Edits one AI spending limit: a title, a number field and "Save".
class AiLimitForm : public QWidget
{
    Q_OBJECT

public:
    AiLimitForm(const QString& title, std::optional<double> value, const QString& hint, AiLimitSave onSave,
                double min, std::optional<double> max, bool wholeNumbers, QWidget* parent = nullptr);
    ~AiLimitForm() override;

    // The caller's stored limit changed (another device): the field follows it
    // unless the user is typing.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }

    QString fieldText() const;
    // The field read as a number; none when empty or not a number.
    std::optional<double> amount() const;
    bool isValid() const;
    bool isDirty() const;
    bool canSave() const;
    bool isSaving() const { return _saving; }
    bool isEditing() const { return _editing; }
    std::optional<QString> error() const { return _error; }

    AppInput* input() const { return _input; }
    QLineEdit* lineEdit() const;
    AppButton* saveButton() const { return _save; }

    // Saves when saving is possible (the button and Return do this).
    void save();

Q_SIGNALS:
    void saved();

private:
    [[nodiscard]] QCoro::Task<void> saveNow();
    void refresh();

    std::optional<double> _value;
    AiLimitSave _onSave;
    double _min;
    std::optional<double> _max;
    bool _wholeNumbers;
    bool _editing = false;
    bool _saving = false;
    std::optional<QString> _error;
    AppInput* _input = nullptr;
    AppButton* _save = nullptr;
    ThemedLabel* _errorLabel = nullptr;
};

} // namespace tolvik
