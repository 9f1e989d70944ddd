#pragma once

#include "models/chat/media/chat_media_index.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace tolvik {

class AvatarImageSource;

// One square of a media grid. Only web addresses and the viewer's own local
// files are loaded: another person's local path names a file on their
// device, never one of ours. A tinted box while it loads, an image icon when
// nothing can be shown. Videos carry a play mark.
class ContactMediaTile : public QWidget
{
    Q_OBJECT

public:
    explicit ContactMediaTile(const ChatMediaItem& item, QWidget* parent = nullptr);

    bool showsPicture() const;
    // A web address is being fetched or a local picture was read.
    bool loadsAnything() const { return _loading || showsPicture(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AvatarImageSource* _source;
    QPixmap _local;
    bool _loading = false;
    bool _video = false;
};

} // namespace tolvik
