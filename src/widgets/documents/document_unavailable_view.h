#pragma once

#include "models/documents/document_unavailable_reason.h"

#include <QWidget>

class QLabel;

namespace tolvik {

class AppButton;

// What the documents area shows in place of a document that cannot be shown: why, in fixed
// words per reason, and the ways on that fit it. Each way is offered only when its host wires
// it (`Options`); presses are told by signals.
class DocumentUnavailableView : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool back = false;
        bool signIn = false;
        bool retry = false;
        // A retry is running: "Try again" is busy and ignores presses.
        bool retrying = false;
    };

    explicit DocumentUnavailableView(DocumentUnavailableReason reason, Options options, QWidget* parent = nullptr);

    void setRetrying(bool retrying);

    static QString titleFor(DocumentUnavailableReason reason);
    static QString textFor(DocumentUnavailableReason reason);

    // The buttons shown, in order (tests and the gallery).
    QList<AppButton*> buttons() const;

Q_SIGNALS:
    void backRequested();
    void documentsRequested();
    void signInRequested();
    void retryRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DocumentUnavailableReason _reason;
    QWidget* _column = nullptr;
    QList<QLabel*> _labels;
    Options _options;
    AppButton* _retry = nullptr;
    QList<AppButton*> _buttons;
};

} // namespace tolvik
