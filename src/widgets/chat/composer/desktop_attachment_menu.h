#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tolvik {

// The actions the desktop attachment menu offers; a row whose action is
// unset is left out.
struct DesktopAttachmentMenuActions
{
    std::function<void()> taskMention;
    std::function<void()> documentMention;
    std::function<void()> event;
    std::function<void()> poll;
    std::function<void()> file;
    std::function<void()> photos;
    std::function<void()> camera;
    std::function<void()> voice;
    std::function<void()> screenRecording;
};

// The composer's attachment menu on the desktop: a "TOLVIK" heading over the
// task, document, event and poll rows, a divider, an "ATTACH" heading over
// file, photos, camera, voice and screen recording (with the alpha tag). A
// pop-up: choosing a row closes it, and the row's action runs once it closed.
class DesktopAttachmentMenu : public QWidget
{
    Q_OBJECT

public:
    explicit DesktopAttachmentMenu(DesktopAttachmentMenuActions actions, QWidget* parent = nullptr);

    // What the menu shows, top to bottom: headings as drawn, "-" for the divider.
    QStringList entries() const { return _entries; }
    // The action row with this label, or nullptr.
    QWidget* row(const QString& label) const;
    // The chosen action runs only while this lives (the application's own by default).
    void setRunContext(QObject* context)
    {
        _runContext = context;
        _contextSet = true;
    }

    static constexpr int kHeadingHeight = 28;
    static constexpr int kDividerHeight = 16;
    static constexpr int kRowHeight = 44;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addHeading(const QString& label);
    void addRow(const QString& label, char32_t icon, const std::function<void()>& action, bool alpha = false);

    QStringList _entries;
    QList<QWidget*> _rows;
    std::function<void()> _chosen;
    QPointer<QObject> _runContext;
    bool _contextSet = false;
    bool _closedOnce = false;
};

// Opens the menu as a pop-up over the anchor's window, its bottom-left at the
// anchor's top-left (kept on screen); nothing when the anchor is not shown.
// The chosen action runs after the menu closed, unless the anchor went away.
DesktopAttachmentMenu* showDesktopAttachmentMenu(QWidget* anchor, DesktopAttachmentMenuActions actions);

} // namespace tolvik
