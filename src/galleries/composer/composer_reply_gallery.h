#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class MessageInputState;

// The cards above the composer with fixture data: the reply bar (in the room,
// privately, a file without a name, a photo), the start-a-thread toggle (off,
// on, from a private message, in a thread), or the rows of links some people
// here can't open.
class ComposerReplyGallery : public QWidget
{
public:
    enum class Shows { replyBar, startThread, unreadableLinks };

    explicit ComposerReplyGallery(Shows shows, QWidget* parent = nullptr);
    ~ComposerReplyGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<MessageInputState>> _states;
};

} // namespace tolvik
