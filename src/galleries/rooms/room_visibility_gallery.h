#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// A room's visibility and updates default, the earlier-work question and the
// "To" line of a new chat with fixture data, for screenshots. Looks:
// "settings", "earlier_work", "to_line" and "to_line.narrow".
class RoomVisibilityGallery : public QWidget
{
public:
    explicit RoomVisibilityGallery(const QString& look, QWidget* parent = nullptr);
    ~RoomVisibilityGallery() override;

private:
    void buildSettings();
    void buildEarlierWork();
    void buildToLine(bool narrow);

    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
