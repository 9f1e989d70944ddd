#pragma once

#include <QWidget>

namespace tolvik {

// A row that a host's layout places and shows: it renders again once it has
// a parent, and hides and shows itself without undoing the host's own hide.
class HostPlacedRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* event) override;
    virtual void render() = 0;
    // Hides the content, or shows it again when it was hidden here.
    void showContent(bool shown);

private:
    bool _selfHidden = false;
};

} // namespace tolvik
