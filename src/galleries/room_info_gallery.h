#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The suggested people of a room with fixture data, for screenshots: one
// person heard under another label, one under their name, one refused add.
class RoomInfoGallery : public QWidget
{
public:
    explicit RoomInfoGallery(QWidget* parent = nullptr);
    ~RoomInfoGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
