#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The message and thread move panels with fixture rooms and answered
// previews, as dialogs over a page. Looks: "messages" (three messages, a
// thread that shares them), "new_thread" (a private new thread with a title),
// "thread" (a thread moving to another chat).
class MovePanelsGallery : public QWidget
{
public:
    explicit MovePanelsGallery(const QString& look);
    ~MovePanelsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
