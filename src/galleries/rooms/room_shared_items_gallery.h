#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// What a room shared, its starred messages and the groups in common, with
// fixture data, for screenshots. Looks: "media", "links", "docs",
// "media_failed", "starred", "groups".
class RoomSharedItemsGallery : public QWidget
{
public:
    explicit RoomSharedItemsGallery(const QString& look, QWidget* parent = nullptr);
    ~RoomSharedItemsGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
