#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The chat picker dialog open over a page: rooms of two workspaces, personal
// chats and threads nested under their rooms; with `withBar`, the share
// composer bar and selection rows below instead.
class ChatPickerGallery : public QWidget
{
public:
    explicit ChatPickerGallery(bool withBar = false);
    ~ChatPickerGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
    bool _withBar;
    bool _opened = false;
};

} // namespace tolvik
