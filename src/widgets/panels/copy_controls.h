#pragma once

#include "utils/time/clock.h"

#include <QString>
#include <QWidget>

namespace tolvik {

class AppButton;

// A labelled read-only value with a copy button; the check glyph shows for
// 1.5 s after a copy. A `secret` value is masked in analytics recordings.
class CopyField : public QWidget
{
    Q_OBJECT

public:
    CopyField(const QString& label, const QString& value, bool secret, QWidget* parent = nullptr);
    ~CopyField() override;

    static constexpr qint64 kCopiedMs = 1500;
    // The property analytics screen recordings read to mask a widget.
    static constexpr const char* kAnalyticsMaskProperty = "tolvikAnalyticsMask";

    QString label() const { return _label; }
    QString value() const { return _value; }
    bool isSecret() const { return _secret; }
    bool isCopied() const { return _copied; }
    AppButton* copyButton() const { return _button; }
    QWidget* valueWidget() const { return _valueLabel; }

    void copy();

private:
    void setCopied(bool copied);

    QString _label;
    QString _value;
    bool _secret;
    bool _copied = false;
    TimerHandle _timer;
    AppButton* _button = nullptr;
    QWidget* _valueLabel = nullptr;
};

// A small "Copy" button that tells the result in the window's snack bar.
class CopyButton : public QWidget
{
public:
    explicit CopyButton(const QString& text, QWidget* parent = nullptr);
    AppButton* button() const { return _button; }
    // What a press puts on the clipboard.
    void setText(const QString& text) { _text = text; }
    const QString& text() const { return _text; }
    void copy();

private:
    QString _text;
    AppButton* _button = nullptr;
};

} // namespace tolvik
