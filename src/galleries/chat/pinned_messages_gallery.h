#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class StateContainer;

// The room's pinned views: the bar in its forms (three pins with "+2", a
// room's document, a voice note) or the panel (the server's list, and a
// refused load listing the pins known here under its error line).
class PinnedMessagesGallery : public QWidget
{
public:
    enum class Shows { bar, panel };
    explicit PinnedMessagesGallery(Shows shows);
    ~PinnedMessagesGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::vector<std::unique_ptr<StateContainer>> _scopes;
};

} // namespace tolvik
