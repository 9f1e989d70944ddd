#pragma once

#include <QWidget>

#include <functional>

namespace tolvik {

// What a hosting page tells its header about its linked column.
struct LinkedColumnState
{
    bool available = false;    // the page may show linked work at its present size
    bool open = false;         // showing, as a column or as the narrow-window sheet
    bool inlineColumn = false; // laid out beside the primary view
    std::function<void()> onToggle;
    // Shows the page's access view in the column; none where the header falls back to the access sheet.
    std::function<void()> onShowAccess;

    // The show/hide control, keyed "linked-work-toggle", bound to `onToggle`;
    // null unless available. Takes over `badge`.
    QWidget* toggleButton(QWidget* badge = nullptr) const;
};

// Carries a page's column state to the headers below it. Tells `changed`
// only when `open` or `available` changed: a header rebuilds its toggle then.
class LinkedColumnStateScope : public QWidget
{
    Q_OBJECT

public:
    explicit LinkedColumnStateScope(LinkedColumnState state, QWidget* child = nullptr, QWidget* parent = nullptr);

    const LinkedColumnState& state() const { return _state; }
    void setState(LinkedColumnState state);
    void setChild(QWidget* child);

    // The nearest scope at or above `context`, or null.
    static LinkedColumnStateScope* maybeOf(const QWidget* context);

Q_SIGNALS:
    void changed();

private:
    LinkedColumnState _state;
};

} // namespace tolvik
