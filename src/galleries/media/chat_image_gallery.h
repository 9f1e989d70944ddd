#pragma once

#include "widgets/chat/transcript/message_content_host.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class MessageContentView;

// Image rows with pictures made on the fly: single pictures with and without
// caption, the upload overlay online and offline, albums of 2, 3 and 7, a
// picture of another sender's local file (refused) and one without an address.
class ChatImageGallery : public QWidget, private MessageContentHost
{
public:
    explicit ChatImageGallery(QWidget* parent = nullptr);
    ~ChatImageGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void contentSizeChanged() override { relayout(); }
    void contentNeedsPaint() override { update(); }

    QTemporaryDir _pictures;
    std::vector<std::unique_ptr<MessageContentView>> _parts;
    std::vector<QRect> _places;
};

} // namespace tolvik
