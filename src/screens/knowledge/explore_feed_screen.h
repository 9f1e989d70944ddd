#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvik {

class ExploreFeedView;
class RouterView;
class StateContainer;

// The Explore feed of the window's account at "/explore": the tab bar over the cards, their
// items opening in the in-app viewer or the book sheet, comments in the item's thread (one
// holder per item, kept by the window) and shares through the share sheet into a chat. It stands
// in for the Explore screen proper, which adds search and places the same view.
class ExploreFeedScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit ExploreFeedScreen(StateContainer& state, QWidget* parent = nullptr);
    ~ExploreFeedScreen() override;

    ExploreFeedView* feed() const { return _feed; }

private:
    // The feed over the window's current Explore state; made again when another account's
    // state replaces it.
    void build();

    QPointer<StateContainer> _state;
    ExploreFeedView* _feed = nullptr;
};

// Puts the screen behind "ExploreScreen".
void installExploreFeedScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
