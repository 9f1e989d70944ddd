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

// The room info panel of a group (a guest's view, so the member list shows)
// or of a direct chat, with fixture data and no network.
class RoomInfoPanelGallery : public QWidget
{
public:
    explicit RoomInfoPanelGallery(bool direct, QWidget* parent = nullptr);
    ~RoomInfoPanelGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
