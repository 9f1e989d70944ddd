#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The meeting room's surfaces over fixture state: "picker" (the speaker picker of an unnamed voice
// with a guess), "finished" (a finished call's transcript by speakers), "notepad" (the notepad
// panel beside a room) and "frame" (the narrow frame on its transcript).
class MeetingRoomGallery : public QWidget
{
public:
    explicit MeetingRoomGallery(QString look, QWidget* parent = nullptr);
    ~MeetingRoomGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
