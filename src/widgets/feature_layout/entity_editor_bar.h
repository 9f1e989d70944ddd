#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppIconButton;
class ClampedText;
class WindowResizeFollower;

// What a pane shown as an item of the linked-work column gets from that
// column: its own back step and, when offered, "Open full page". The linked
// column places it on the item's widget; editor bars below pick it up.
struct LinkedColumnItemControls
{
    QString backLabel = QStringLiteral("Close"); // "Back to linked work" when the column can step back
    std::function<void()> onBack;
    std::function<void()> openFullPage; // none: no "Open full page" button

    static void set(QWidget* item, std::optional<LinkedColumnItemControls> controls);
    // The controls of the nearest item at or above `widget`.
    static std::optional<LinkedColumnItemControls> of(const QWidget* widget);
};

// The item's back step for a panel header: "Back to linked work" keyed
// "linked-column-back", or "Close" keyed "linked-column-close" when the column
// cannot step back.
QWidget* linkedColumnItemBack(const LinkedColumnItemControls& controls);
// "Open full page" keyed "linked-column-open-full" when the item offers it; null otherwise.
QWidget* linkedColumnItemOpenFull(const LinkedColumnItemControls& controls);

struct EntityEditorBarConfig
{
    QString title;
    QString titleKey; // object name of the title text
    bool titleMuted = false;
    std::function<void()> onBack; // none: no back button
    std::optional<char32_t> backIcon;
    std::optional<QString> backLabel;
    std::optional<QString> caption;
    QWidget* status = nullptr;          // taken over by the bar
    QList<QWidget*> leadingActions;     // taken over by the bar
    QList<QWidget*> actions;            // taken over by the bar
};

// The 48-point top bar of an editor pane: leading controls, back, caption,
// title with its status view, actions, and the linked column's own controls.
class EntityEditorBar : public QWidget
{
public:
    static constexpr int kHeight = 48;

    explicit EntityEditorBar(EntityEditorBarConfig config, QWidget* parent = nullptr);
    ~EntityEditorBar() override;

    const EntityEditorBarConfig& config() const { return _config; }
    // The back button shown (the linked column's or the bar's own), or null.
    AppIconButton* backButton() const { return _back; }
    AppIconButton* openFullPageButton() const { return _openFullPage; }
    ClampedText* titleText() const { return _title; }
    QWidget* captionText() const;
    // 16 from 640 points of window width, 12 below.
    int horizontalPadding() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildLinkedControls();
    void relayout();

    EntityEditorBarConfig _config;
    AppIconButton* _back = nullptr;
    AppIconButton* _openFullPage = nullptr;
    ClampedText* _caption = nullptr;
    ClampedText* _title = nullptr;
    WindowResizeFollower* _follower = nullptr;
};

} // namespace tolvik
