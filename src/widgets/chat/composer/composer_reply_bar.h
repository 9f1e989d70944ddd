#pragma once

#include "widgets/chat_media/chat_media_services.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvik {

class AppButton;
class ReplyThumbnail;
struct ChatMessage;

// The card above the composer's field that shows the message being answered:
// a primary bar, who or whom it answers, a preview of the message, a photo
// thumbnail for images, and "Cancel reply".
class ComposerReplyBar : public QWidget
{
    Q_OBJECT

public:
    // `media` loads the photo of an answered picture.
    explicit ComposerReplyBar(ChatMediaServices media, QWidget* parent = nullptr);

    void setTarget(const ChatMessage& message);
    QString heading() const { return _headingText; }
    QString preview() const { return _previewText; }
    bool showsThumbnail() const;
    AppButton* cancelButton() const { return _cancel; }

Q_SIGNALS:
    void cancelled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void fitTexts();

    QLabel* _heading = nullptr;
    QLabel* _preview = nullptr;
    QWidget* _thumbBox = nullptr;
    ReplyThumbnail* _thumbnail = nullptr;
    AppButton* _cancel = nullptr;
    QString _headingText;
    QString _previewText;
    QString _thumbnailKey;
    ChatMediaServices _media;
};

} // namespace tolvik
