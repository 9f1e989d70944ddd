#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// Wraps a full-window page whose top bar would sit under our window
// buttons: while the buttons take room (WindowCornerWidth above 0) the page
// starts at least 28 points down; in full screen it is shown unchanged.
class MacOsWindowButtonsInset : public QWidget
{
public:
    static constexpr int kMinTopInset = 28;

    explicit MacOsWindowButtonsInset(QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return _page; }
    int topInset() const;

private:
    void apply();

    QWidget* _page;
    QVBoxLayout* _column;
};

} // namespace tolvik
