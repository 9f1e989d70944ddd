#pragma once

#include <QList>
#include <QString>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppIconButton;
class ClampedText;
class WindowResizeFollower;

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
    bool event(QEvent* event) override;

private:
    void rebuildLinkedControls();
    void relayout();

    EntityEditorBarConfig _config;
    // What the bar placed, guarded: a newer bar may take an action over and its owner delete it.
    QList<QPointer<QWidget>> _leading;
    QList<QPointer<QWidget>> _actions;
    QPointer<QWidget> _status;
    AppIconButton* _back = nullptr;
    AppIconButton* _openFullPage = nullptr;
    bool _linkedShown = false; // the back and open-full are the linked column's
    ClampedText* _caption = nullptr;
    ClampedText* _title = nullptr;
    WindowResizeFollower* _follower = nullptr;
};

} // namespace tolvik
