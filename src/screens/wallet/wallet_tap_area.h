#pragma once

#include <QWidget>

#include <functional>

namespace tolvik {

// A plain area of the wallet's lists that runs an action on a left click inside it.
class WalletTapArea : public QWidget
{
public:
    explicit WalletTapArea(std::function<void()> tapped, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _tapped;
};

} // namespace tolvik
