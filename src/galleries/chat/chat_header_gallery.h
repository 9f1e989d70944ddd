#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class StateContainer;

// The room header in its forms: a group in the main pane (threads, pinned
// and meetings counted), the same folded on a narrow window, a thread beside
// its room, the rail, an embed room and a pending standalone thread.
class ChatHeaderGallery : public QWidget
{
public:
    ChatHeaderGallery();
    ~ChatHeaderGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::vector<std::unique_ptr<StateContainer>> _scopes;
};

} // namespace tolvik
