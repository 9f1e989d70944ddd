#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The process panel above a process document ("panel") and the follows strip
// in a room panel's "Processes" section ("room_strip"), over fixture holders.
class ProcessesGallery : public QWidget
{
public:
    explicit ProcessesGallery(const QString& look, QWidget* parent = nullptr);
    ~ProcessesGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
