#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class MessageComposer;

// What the link dialog closes with: both fields trimmed.
struct LinkDialogResult
{
    QString text;
    QString url;
    bool operator==(const LinkDialogResult&) const = default;
};

// "Add link": the text to show and the address. Save closes it only for an
// http, https or mailto address; anything else keeps it open with an error.
class LinkEditDialog : public QWidget
{
    Q_OBJECT

public:
    explicit LinkEditDialog(const QString& initialText, QWidget* parent = nullptr);

    AppInput* textField() const { return _text; }
    AppInput* urlField() const { return _url; }
    QString errorText() const { return _error; }
    // The result when the address is valid; else shows the error and gives none.
    std::optional<LinkDialogResult> save();

    QSize sizeHint() const override;

Q_SIGNALS:
    void saved(const tolvik::LinkDialogResult& result);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clearError();

    AppInput* _text = nullptr;
    AppInput* _url = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _save = nullptr;
    QString _error;
};

// Shows the dialog over the window of `context`; none when it is dismissed.
[[nodiscard]] QCoro::Task<std::optional<LinkDialogResult>> showLinkEditDialog(QWidget* context, QString initialText);

// The composer's Ctrl+K: the selected text (if any) seeds the dialog, and the
// result is written as "[label](address)" over the selection or at the caret.
QCoro::Task<void> createComposerLink(MessageComposer* input);

} // namespace tolvik
