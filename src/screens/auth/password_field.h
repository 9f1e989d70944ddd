#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppIconButton;
class AppInput;

// A labelled password input with a lock in front and a show/hide toggle at
// the end. The text starts hidden; the toggle only changes how it is drawn.
class PasswordField : public QWidget
{
    Q_OBJECT

public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    explicit PasswordField(const QString& label, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setValidator(Validator validator);
    // Runs the validator and shows its message under the field; true when none.
    bool validate();
    void clearValidation();
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return _enabled; }

    bool isObscured() const { return _obscured; }
    void toggleObscured();

    AppInput* input() const { return _input; }
    AppIconButton* toggleButton() const { return _toggle; }

Q_SIGNALS:
    void textChanged(const QString& text);
    // Enter in the field.
    void submitted();

private:
    void applyObscured();

    AppInput* _input;
    AppIconButton* _toggle;
    Validator _validator;
    bool _obscured = true;
    bool _enabled = true;
};

} // namespace tolvik
