#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class MailAudienceService;
class StateContainer;

// A room's audience panel with fixture data, for screenshots: an admin's
// access card with a guest, an e-mail identity and an agent, one suggested
// person, and two addresses the viewer can send from.
class RoomAudienceGallery : public QWidget
{
public:
    explicit RoomAudienceGallery(QWidget* parent = nullptr);
    ~RoomAudienceGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
    std::unique_ptr<MailAudienceService> _mail;
};

} // namespace tolvik
