#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The thread sharing sheet over fixture rooms and people: "following" (a
// thread shared into other chats) or "private" (a thread of its own people).
class ThreadShareGallery : public QWidget
{
public:
    explicit ThreadShareGallery(const QString& look);
    ~ThreadShareGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
