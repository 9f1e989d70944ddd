#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class AdaptivePanel;

// The move-to-group panel over fixture groups, as a dialog over a page. Looks: "siblings"
// (groups beside the current one, then the rest), "groups" (a top-level group alone at its
// level), "long" (enough groups to scroll), "none" (no other group).
class MoveToGroupGallery : public QWidget
{
public:
    explicit MoveToGroupGallery(const QString& look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AdaptivePanel* _panel = nullptr;
};

} // namespace tolvik
