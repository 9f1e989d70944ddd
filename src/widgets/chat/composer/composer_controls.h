#pragma once

#include "core/layout/breakpoints.h"

#include <QAbstractButton>
#include <QLabel>
#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace tolvik {

struct AppTokens;
class AppSpinner;

// The controls every composer shares: keys, the send key, the staged-file card,
// the one-line notice, the shell's look and the clearance other screens leave
// under a floating composer.

enum class ComposerKeyTone { ghost, primary, filled };

struct ComposerKeyColors
{
    QColor foreground;
    std::optional<QColor> background;

    bool operator==(const ComposerKeyColors&) const = default;
};

// A key without an action draws in ink 25 unless it shows custom content,
// which then takes its tone's resting colours.
ComposerKeyColors composerKeyColors(const AppTokens& tokens, ComposerKeyTone tone, bool hasAction,
                                    bool hasCustomContent, bool highlighted);

// A square key of the input row: an icon (or custom content such as a spinner),
// its label as tooltip and accessible name; disabled without an action.
class ComposerKey : public QAbstractButton
{
    Q_OBJECT

public:
    ComposerKey(const QString& label, char32_t icon, ComposerKeyTone tone, QWidget* parent = nullptr);

    // 40 on narrow windows, 32 on wide ones.
    static int sizeForWidth(int windowWidth);
    static int sizeIn(const QWidget* context);

    // None: the key is disabled.
    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(_action); }
    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setIcon(char32_t icon);
    // Shown instead of the icon; the key takes ownership. None: the icon again.
    void setCustomContent(QWidget* content);
    QWidget* customContent() const { return _custom; }
    void setTone(ComposerKeyTone tone);
    ComposerKeyTone tone() const { return _tone; }

    // Has an action and is hovered, pressed or focused.
    bool isHighlighted() const;
    ComposerKeyColors colors() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeCustomContent();

    QString _label;
    char32_t _icon;
    ComposerKeyTone _tone;
    std::function<void()> _action;
    QWidget* _custom = nullptr;
    bool _hovered = false;
    bool _keyboardFocus = false;
};

// The send key: primary tone, a send icon, and a 16-point spinner while busy.
class ChatSendButton : public ComposerKey
{
public:
    explicit ChatSendButton(QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

private:
    bool _busy = false;
};

// The rounded ink-5 card the staged files sit in.
class ComposerCard : public QWidget
{
public:
    explicit ComposerCard(QWidget* child, int minimumHeight = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A wrapping label that asks for its whole line, so a centred row gives it
// that much and it wraps only when the row is narrower.
class ComposerLineLabel : public QLabel
{
public:
    explicit ComposerLineLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// One line above the composer: a hairline on top, the centred caption and,
// when a label is given and the action offered, a small link-style action
// told by actionTriggered.
class ComposerNotice : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerNotice(QWidget* parent = nullptr);

    void setNotice(const QString& text, std::optional<QString> actionLabel = std::nullopt, bool actionOffered = false);
    QString text() const;
    // Null when no action is offered.
    QPushButton* actionButton() const;

Q_SIGNALS:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _text = nullptr;
    QPushButton* _action = nullptr;
};

// The composer shell's look: surface fill, the 4xl radius, a hairline in ink
// 25 while focused and ink 10 otherwise.
struct ComposerShellDecoration
{
    QColor fill;
    double radius = 0;
    QColor border;
};
ComposerShellDecoration composerShellDecoration(const AppTokens& tokens, bool focused = false);

// The field's padding: 6 left and right; above and below half of what the key
// side leaves around one line (never below 0), so one line sits centred on the keys.
QMargins composerFieldPadding(int keySize, double fontSize = 15, double textScale = 1, double lineHeight = 1);

} // namespace tolvik
