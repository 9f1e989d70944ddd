#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class AppInput;
class WalletField;

// A wallet form's amount: base-10 digits; empty, or too long for a signed
// 64-bit number, is 0. Every wallet form reads its amount through this.
qint64 readAmount(const QString& text);

// A one-line whole-number input: only the digits 0 to 9 get in, typed or
// pasted, so the text is always empty or a run of digits. On focus it scrolls
// clear of the floating composer.
class AmountField : public QWidget
{
    Q_OBJECT

public:
    explicit AmountField(QWidget* parent = nullptr);

    QString text() const;
    // Anything but digits is dropped, as when typed.
    void setText(const QString& text);
    qint64 amount() const { return readAmount(text()); }

    void setHintText(const QString& hint);
    // A label wraps the input in a WalletField; empty unwraps it.
    void setLabel(const QString& label);
    void setErrorText(const QString& error);
    // Shown under the input while there is no error.
    void setGuideText(const QString& guide);

    AppInput* input() const { return _input; }
    // The labelled wrapper while a label is set.
    WalletField* field() const { return _field; }

Q_SIGNALS:
    void changed(const QString& text);
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reveal();

    AppInput* _input;
    WalletField* _field = nullptr;
};

} // namespace tolvik
