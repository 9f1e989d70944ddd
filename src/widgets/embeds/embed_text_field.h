#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppInput;
class SettingsText;

// A labelled embed setting that saves itself when the user leaves it: the
// trimmed text, or none when emptied. A required field that is emptied goes
// back to its saved value instead. An outside change of the saved value only
// replaces the text while the user has no unsaved edit.
class EmbedTextField : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString label;
        std::optional<QString> value;
        int maxLength = 120;
        QString hint;
        bool multiline = false;
        bool required = false;
        bool autofocus = false;
    };

    explicit EmbedTextField(Options options, QWidget* parent = nullptr);
    ~EmbedTextField() override;

    // The counter shows from nine tenths of the maximum, rounded down.
    static int counterFrom(int maxLength) { return maxLength * 9 / 10; }

    void setValue(std::optional<QString> value);
    std::optional<QString> value() const { return _options.value; }
    QString text() const;
    // What leaving the field does.
    void commit();

    AppInput* input() const { return _input; }
    SettingsText* counter() const { return _counter; }
    bool counterAtLimit() const;

Q_SIGNALS:
    void committed(const std::optional<QString>& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onTyped(const QString& text);

    Options _options;
    AppInput* _input;
    SettingsText* _counter;
    bool _clipping = false;
    bool _focusedOnce = false;
};

} // namespace tolvik
