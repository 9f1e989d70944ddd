#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class AppSpinner;
class TerminalElidedText;
class ThemedLabel;

// The bar over the top of the terminal naming the command whose output is read: its line in the
// mono caption (or "Command"), "exit <code>" in the danger colour for a failure, a copy button and,
// when asking is offered, the assistant's button.
class TerminalPinnedCommand final : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalPinnedCommand(QWidget* parent = nullptr);

    void setCommand(const std::optional<QString>& commandLine, std::optional<int> exitCode, bool canAsk);
    QString commandText() const;
    // "exit 127", or empty.
    QString exitText() const;
    bool failed() const;
    AppIconButton* copyButton() const { return _copy; }
    AppIconButton* askButton() const { return _ask; }

Q_SIGNALS:
    void copyRequested();
    void askRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalElidedText* _line = nullptr;
    TerminalElidedText* _exit = nullptr;
    AppIconButton* _copy = nullptr;
    AppIconButton* _ask = nullptr;
    bool _failed = false;
};

// The one-line question to Wendo at the bottom of the terminal. Enter sends the trimmed text (a
// blank one does nothing); Escape and Ctrl+Shift+I close it.
class TerminalAskBox final : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalAskBox(QWidget* parent = nullptr);

    AppInput* field() const { return _field; }
    AppIconButton* closeButton() const { return _close; }
    void focusField();

Q_SIGNALS:
    void asked(const QString& question);
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppInput* _field = nullptr;
    AppIconButton* _close = nullptr;
};

// Laid over the terminal while files are dragged over it; lets every pointer event through.
class TerminalDropHint final : public QWidget
{
public:
    explicit TerminalDropHint(QWidget* parent = nullptr);
    void setControlling(bool controlling);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _controlling = false;
};

// One control of the viewer's row: an icon button with its label as tooltip, a 32 by 32 spinner
// while busy.
class TerminalActionButton final : public QWidget
{
    Q_OBJECT

public:
    TerminalActionButton(char32_t glyph, const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setBusy(bool busy);
    void setEnabledAction(bool enabled);
    QString label() const { return _label; }
    bool busy() const { return _busy; }
    bool actionEnabled() const { return _enabled; }
    AppIconButton* button() const { return _button; }
    // Presses it as a tap would, when it may be pressed.
    void press();

Q_SIGNALS:
    void pressed();

private:
    QString _label;
    bool _busy = false;
    bool _enabled = true;
    AppIconButton* _button = nullptr;
    AppSpinner* _spinner = nullptr;
};

// A strip under the terminal with a note about the connection, a spinner before it when it is on
// its way back; read out when it changes.
class TerminalConnectionBanner final : public QWidget
{
public:
    explicit TerminalConnectionBanner(QWidget* parent = nullptr);
    void setNote(const QString& text, bool busy);
    QString text() const;
    bool busy() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSpinner* _spinner = nullptr;
    ThemedLabel* _text = nullptr;
};

// "Active on your iPhone" or "Open in another window", the last take-over's refusal under it, and
// "Take over"; read out when it changes.
class TerminalKeyboardElsewhereBanner final : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalKeyboardElsewhereBanner(QWidget* parent = nullptr);
    void setState(const QString& text, const std::optional<QString>& error, bool busy);
    QString text() const;
    QString errorText() const;
    AppButton* takeOverButton() const { return _takeOver; }

Q_SIGNALS:
    void takeOverRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedLabel* _text = nullptr;
    ThemedLabel* _error = nullptr;
    AppButton* _takeOver = nullptr;
};

} // namespace tolvik
