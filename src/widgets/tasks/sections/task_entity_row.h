#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class SpinnerRotation;

// Whether hovering is possible here: a mouse or touchpad is connected.
bool pointerCanHover();

// One small action of an entity row (move, remove). Where hovering is
// possible (a pointer device and a window at least 768 wide) it shows only
// while revealed or keyboard-focused, and a hidden control ignores the
// pointer; everywhere else it is always shown.
class TaskRowControl : public AppInteraction
{
    Q_OBJECT

public:
    TaskRowControl(char32_t icon, const QString& label, QWidget* parent = nullptr);
    ~TaskRowControl() override;

    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setRevealed(bool revealed);
    void setRestingInk(int step);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // Without a tap the control shows but takes no press.
    void setTappable(bool tappable);
    bool isTappable() const { return _tappable; }
    // Absent: asks pointerCanHover().
    void setHoverAvailable(std::optional<bool> available);
    // Shown now: not hidden until hover.
    bool isShown() const;
    double shownOpacity() const { return _shown.value(); }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _shown.value(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();

    char32_t _icon;
    QString _label;
    bool _revealed = false;
    int _restingInk = 25;
    bool _busy = false;
    bool _tappable = true;
    std::optional<bool> _hoverAvailable;
    AppTransition _shown;
    std::unique_ptr<SpinnerRotation> _spin;
    QPointer<QWidget> _watchedWindow;
};

// What an entity row shows. `opens`, `movable` and `removable` stand for the
// row's open, move and remove actions: the row tells them by its signals.
struct TaskEntityRowInputs
{
    QString title;
    char32_t icon = 0;
    std::optional<QString> subtitle;
    std::optional<QString> error;   // replaces the status line
    std::optional<QString> status;  // a muted line under the title
    int unreadCount = 0;            // above 0: "N new" in the accent colour
    std::optional<QString> meta;    // a short faint tag at the right of the text
    std::optional<QString> note;    // a small grey note after the trailing view
    std::optional<double> titleSize; // 14 when absent
    bool busy = false;              // a spinner replaces the leading circle
    bool removing = false;          // the removal is under way
    bool opens = false;
    bool movable = false;
    std::optional<QString> moveLabel;   // "Move " + title when absent
    bool removable = false;
    std::optional<QString> removeLabel; // "Remove " + title when absent
    int controlInk = 25;

    bool operator==(const TaskEntityRowInputs&) const = default;
};

// The row of one linked thing in a task section (a document, a thread, a
// terminal, a choice in a picker): a leading circle with its icon, the title
// with its subtitle and a status or error line, then the trailing view, the
// meta tag, the note and the move and remove controls, which show on hover.
// Painted but for its controls and trailing view, so long lists stay cheap.
class TaskEntityRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr char32_t kMoveGlyph = 0xE334;
    static constexpr char32_t kRemoveGlyph = 0xE1B2;

    explicit TaskEntityRow(TaskEntityRowInputs inputs = {}, QWidget* parent = nullptr);
    ~TaskEntityRow() override;

    void setInputs(TaskEntityRowInputs inputs);
    const TaskEntityRowInputs& inputs() const { return _inputs; }
    // Placed after the text column; the row takes it over (nullptr removes it).
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return _trailing; }

    bool isHovered() const { return _hovered; }
    // Set by the pointer; galleries and tests may set it as entering would.
    void setHovered(bool hovered);
    bool isHighlighted() const;
    // Handed to the controls (tests and galleries); absent asks the system.
    void setHoverAvailable(std::optional<bool> available);

    TaskRowControl* moveControl() const { return _move; }
    TaskRowControl* removeControl() const { return _remove; }
    // The texts as drawn, for tests and accessibility.
    QString statusLineText() const;
    QString newCountText() const;
    bool showsStatusLine() const;
    bool showsError() const;
    bool showsSpinner() const { return _inputs.busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    void tapped();
    void moveRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildControls();
    void refreshControls();
    void placeChildren();
    int rightPartWidth() const;
    double titlePointSize() const;

    TaskEntityRowInputs _inputs;
    QPointer<QWidget> _trailing;
    TaskRowControl* _move = nullptr;
    TaskRowControl* _remove = nullptr;
    bool _hovered = false;
    bool _pressed = false;
    std::optional<bool> _hoverAvailable;
    bool _desktopWidth = true; // the window's side of 768 when last laid out
    QPointer<QWidget> _watchedWindow;
    AppTransition _highlight;
    std::unique_ptr<SpinnerRotation> _spin;
};

} // namespace tolvik
