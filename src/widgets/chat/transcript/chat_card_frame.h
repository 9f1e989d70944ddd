#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

// The glass frame of cards posted into a conversation (decisions, share
// proposals, checklists, event and review cards): at most 480 wide, its
// children in a start-aligned column as short as its content.
class ChatCardFrame : public QWidget
{
public:
    static constexpr int kMaxWidth = 480;

    explicit ChatCardFrame(QList<QWidget*> children, int spacing, QWidget* parent = nullptr);

    // The frame takes it over.
    void addChild(QWidget* child);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
};

} // namespace tolvik
