#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The forward screen with rooms, threads under one of them, two picks and a
// note with a picture in front of it.
class ChatForwardPickerGallery : public QWidget
{
public:
    ChatForwardPickerGallery();
    ~ChatForwardPickerGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
