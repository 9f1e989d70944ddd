#pragma once

#include <QWidget>

namespace tolvik {

class ThreePanelLayout;

// A task-like three-panel screen with fixture data, for screenshots and the
// eye: a searchable list, an open item under its editor bar, the filters toggle.
class ThreePanelFixture : public QWidget
{
public:
    explicit ThreePanelFixture(QWidget* parent = nullptr);
    ThreePanelLayout* layout() const { return _layout; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ThreePanelLayout* _layout = nullptr;
};

} // namespace tolvik
