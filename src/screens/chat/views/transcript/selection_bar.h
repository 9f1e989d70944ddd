#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvik {

class AnchoredMenu;
class AppIconButton;

// An icon control the owner adds to the bar after Forward.
struct SelectionBarAction
{
    QString key; // object name
    char32_t icon = 0;
    QString tooltip;
    std::function<void()> run;
};

// A row of the bar's menu; the menu closes before it runs.
struct SelectionMenuRow
{
    QString key; // object name
    QString label;
    char32_t icon = 0;
    bool alpha = false; // the alpha tag after the label
    std::function<void()> run;
};

struct MessageSelectionBarInputs
{
    int count = 0;
    std::function<void()> onCancel;
    std::function<void()> onCopy;
    std::function<void()> onForward;
    std::function<void()> onDelete;
    QList<SelectionBarAction> extraActions;
    // The rows above "Delete", built each time the menu opens.
    std::function<QList<SelectionMenuRow>()> menuRows;
};

// Stands in place of the room header while messages are selected: the count,
// Copy, Forward, the owner's extra controls, the actions menu (its rows, then
// "Delete") and the close control. Holds no state of its own.
class MessageSelectionBar : public QWidget
{
public:
    static constexpr int kHeight = 48;
    static constexpr double kMenuWidth = 256;

    explicit MessageSelectionBar(QWidget* parent = nullptr);

    void setInputs(MessageSelectionBarInputs inputs);
    const MessageSelectionBarInputs& inputs() const { return _in; }

    QString countText() const;
    AppIconButton* copyButton() const { return _copy; }
    AppIconButton* forwardButton() const { return _forward; }
    AppIconButton* closeButton() const { return _close; }
    AnchoredMenu* menu() const { return _menu; }
    // Opens the menu (as its trigger does).
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildExtras();
    QList<QWidget*> menuItems();

    MessageSelectionBarInputs _in;
    QLabel* _count = nullptr;
    AppIconButton* _copy = nullptr;
    AppIconButton* _forward = nullptr;
    AppIconButton* _close = nullptr;
    QWidget* _extras = nullptr;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
