#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class StateContainer;

// Thread list rows in the states a list of threads shows: replies with pips,
// an unnamed thread, crumbs, typing, agents at work, a locked and a private
// thread, a record with its chip, nested rows and the open thread, plus
// tappable crumbs.
class ThreadListRowsGallery : public QWidget
{
public:
    ThreadListRowsGallery();
    ~ThreadListRowsGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
