#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace tolvik {

// Video message rows with players that paint a made-up first frame: a wide
// video with its time pill, a tall one with a caption, a video note, the
// analysis running, failed with and without retry and done, an upload in
// progress, another sender's device file (Retry) and a video without address.
class VideoControllerCache;

class ChatVideoGallery : public QWidget
{
public:
    explicit ChatVideoGallery(QWidget* parent = nullptr);
    ~ChatVideoGallery() override;

private:
    QTemporaryDir _files;
    // Screens are drawn without a decoder: the gallery's players paint a made-up frame.
    std::unique_ptr<VideoControllerCache> _players;
};

} // namespace tolvik
