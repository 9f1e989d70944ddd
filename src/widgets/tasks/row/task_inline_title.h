#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class AppInput;

// A task's title edited in place: an inline one-line field over the title's slot, its box grown
// past the slot so that the text stays where the title was and the row keeps its height.
// Escape cancels; Enter or a press outside the field saves the trimmed text (blank cancels).
// Whichever comes first wins: the other then tells nothing. A receiver may delete it later
// (deleteLater), not from inside the signal.
class TaskInlineTitle : public QWidget
{
    Q_OBJECT

public:
    explicit TaskInlineTitle(const QString& initialTitle, QWidget* parent = nullptr);
    ~TaskInlineTitle() override;

    AppInput* input() const;
    QString text() const;
    bool isFinished() const { return _finished; }
    // How far the field's box reaches past the slot on each side: the field's own inset of its text.
    QMargins outdent() const;

    void save();
    void cancel();
    // One title after another: Enter on a typed title tells `submitted` and leaves the field open
    // and empty for the next (Enter on a blank one saves as before, which cancels).
    void setChained(bool chained) { _chained = chained; }
    // The field opens with its caret after the text instead of the text selected (text typed
    // ahead into a field before it).
    void setCaretAtEnd(bool atEnd) { _caretAtEnd = atEnd; }
    // Keys typed here go on to `next` until it has the focus: it takes it a turn after it shows,
    // and what is typed meanwhile would otherwise stay in this field.
    void forwardKeysTo(TaskInlineTitle* next);
    bool isForwarding() const { return !_nextLine.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void saved(const QString& title);
    void cancelled();
    // In the chained mode: a title ended by Enter, trimmed and not blank.
    void submitted(const QString& title);
    // The field keys went on to has the focus now: this one may go.
    void handedOver();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void restyle();
    void finish();
    void submit();

    // Floats in the parent over this slot, so its box may reach past the slot; the parent may
    // delete it first.
    QPointer<AppInput> _input;
    // The field keys go on to; only compared and sent to (it may be on its way out).
    QPointer<QWidget> _nextLine;
    bool _finished = false;
    bool _focusedOnce = false;
    bool _chained = false;
    bool _caretAtEnd = false;
};

} // namespace tolvik
