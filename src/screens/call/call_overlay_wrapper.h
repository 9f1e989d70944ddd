#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class CallOverlayController;
class CallPage;
class CallPageState;
struct CallStart;

// Lays the call surface over the window's content as the overlay says: the call page filling
// the window in full screen; the same page kept alive but hidden while minimised, with the
// pill slot above; nothing while no call is up. The page is made once per hosted call and
// disposed when the overlay lets the call go.
class CallOverlayWrapper final : public QWidget
{
    Q_OBJECT
public:
    // Makes the page state of a newly hosted call.
    using StateFactory = std::function<std::unique_ptr<CallPageState>(const CallStart& call)>;

    CallOverlayWrapper(CallOverlayController& controller, StateFactory factory, QWidget* content,
                       QWidget* parent = nullptr);
    ~CallOverlayWrapper() override;

    CallPage* page() const { return _page; }
    // The minimised pill's slot (empty for now); shown while minimised.
    QWidget* pillSlot() const { return _pill; }

private:
    void sync();
    void releasePage();
    void resizeEvent(QResizeEvent* event) override;

    CallOverlayController& _controller;
    StateFactory _factory;
    QWidget* _content = nullptr;
    std::unique_ptr<CallPageState> _state;
    QPointer<CallPage> _page;
    QWidget* _pill = nullptr;
    const void* _hosted = nullptr;
};

} // namespace tolvik
