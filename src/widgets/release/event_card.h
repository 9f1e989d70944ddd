#pragma once

#include "models/release/release_flow_cards.h"
#include "utils/time/instant.h"
#include "widgets/chat/transcript/chat_card_frame.h"

#include <QString>

#include <functional>

namespace tolvik {

class AppInteraction;

// An outside event relayed into a room, standing in for its folded raw
// message: tone dot, title, "ALPHA", when and where from, its fields or refs,
// and the toggle that shows or hides the raw message under it.
class EventCard : public ChatCardFrame
{
public:
    // `fallbackTime` (the message's creation) is shown when the event has no time.
    EventCard(EventCardData data, Instant fallbackTime, bool open, std::function<void()> onToggle,
              Instant now, QWidget* parent = nullptr);

    // "from <source> · <time>", or the time alone without a source.
    static QString timeLineOf(const EventCardData& data, Instant fallbackTime, Instant now);

    const EventCardData& data() const { return _data; }
    bool isOpen() const { return _open; }
    AppInteraction* toggle() const { return _toggle; }

private:
    EventCardData _data;
    bool _open;
    AppInteraction* _toggle = nullptr;
};

} // namespace tolvik
