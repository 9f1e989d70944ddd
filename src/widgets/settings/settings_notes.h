#pragma once

#include "widgets/settings/settings_text.h"

#include <QWidget>


namespace tolvik {

class AppButton;
class AppIconButton;

// The caption above an input field, in ink 50.
class SettingsFieldLabel : public SettingsText
{
public:
    explicit SettingsFieldLabel(const QString& text, QWidget* parent = nullptr);
};

// The note under a field or row: ink 40, or the danger colour for an error.
class SettingsFieldNote : public SettingsText
{
public:
    SettingsFieldNote(const QString& text, bool error, QWidget* parent = nullptr);
    bool isError() const { return _error; }

private:
    bool _error;
};

// A block tinted with the danger colour: the failure and, when retryable, "Retry".
class SettingsLoadFailure : public QWidget
{
    Q_OBJECT

public:
    SettingsLoadFailure(const QString& message, bool busy, bool retryable, QWidget* parent = nullptr);
    SettingsFieldNote* note() const { return _note; }
    AppButton* retryButton() const { return _retry; }

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsFieldNote* _note;
    AppButton* _retry = nullptr;
};

// "That didn't go through. " and the failure, with a button to dismiss it.
class SettingsFailureNote : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kLeadIn = "That didn't go through. ";

    explicit SettingsFailureNote(const QString& message, QWidget* parent = nullptr);
    SettingsFieldNote* note() const { return _note; }
    AppIconButton* dismissButton() const { return _dismiss; }

Q_SIGNALS:
    void dismissed();

private:
    SettingsFieldNote* _note;
    AppIconButton* _dismiss;
};

} // namespace tolvik
