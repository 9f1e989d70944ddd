#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace tolvik {

class ChatSendButton;
class TextController;

// The bar at the foot of the share screens: an optional thumbnail, then a
// composer shell holding a one-to-four-line field and the send key. It keeps
// no state: the screen owns the text and says when the field takes input and
// when the key sends.
class ShareComposerBar : public QWidget
{
public:
    struct Inputs
    {
        TextController* controller = nullptr; // the screen's; never taken over
        QString hintText;
        bool enabled = true;
        bool canSend = false;
        bool sending = false;
        std::function<void()> onSend;
        QWidget* thumbnail = nullptr; // taken over
    };

    explicit ShareComposerBar(Inputs inputs, QWidget* parent = nullptr);

    // The screen's new inputs (a new thumbnail replaces the old one).
    void setInputs(Inputs inputs);

    QPlainTextEdit* field() const { return _field; }
    ChatSendButton* sendButton() const { return _send; }
    QWidget* thumbnail() const { return _inputs.thumbnail; }
    QWidget* shell() const { return _shell; }
    // Below 768 points of window width panels are sheets: 100 points and 4-point spacing, else 120 and 6.
    bool usesSheet() const;
    int maxFieldHeight() const { return usesSheet() ? 100 : 120; }
    int shellSpacing() const { return usesSheet() ? 4 : 6; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void fitField();
    void takeControllerText();

    Inputs _inputs;
    QPointer<TextController> _watched;
    QWidget* _shell;
    QPlainTextEdit* _field;
    ChatSendButton* _send;
    bool _syncing = false;
};

} // namespace tolvik
