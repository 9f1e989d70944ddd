#pragma once

#include <QWidget>

class QStackedLayout;

namespace tolvik {

// Wraps a gated screen: a loading skeleton (a balance card and three list
// rows) until the feature gates have settled, then the screen itself.
class FeatureGatePending : public QWidget
{
public:
    // Takes ownership of `child`.
    explicit FeatureGatePending(QWidget* child, bool settled = false, QWidget* parent = nullptr);

    void setSettled(bool settled);
    bool isSettled() const { return _settled; }
    QWidget* child() const { return _child; }
    QWidget* skeleton() const { return _skeleton; }

private:
    QStackedLayout* _stack;
    QWidget* _child;
    QWidget* _skeleton;
    bool _settled = false;
};

} // namespace tolvik
