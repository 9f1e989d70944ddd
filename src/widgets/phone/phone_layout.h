#pragma once

#include "widgets/phone/phone_navigation.h"
#include "widgets/ui/motion/app_transition.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace tolvik {

class AppIconButton;
class GlassBottomBar;

// What the phone layout shows; the main window rebuilds it when a value
// changes. Widgets are taken over and kept while named again.
struct PhoneLayoutConfig
{
    QString activeFeature;
    bool roomSelected = false; // a room page is open, in chats or over another section
    bool documentPaneOpen = false;
    bool meetingCaptureLive = false;
    bool meetingCaptureAvailable = false;
    int upcomingCalendarCount = 0;
    bool keyboardUp = false;

    QString title;
    QWidget* customHeader = nullptr;
    QList<QWidget*> actions;
    QWidget* leading = nullptr;
    QList<QWidget*> titleTags; // the scope tag, the alpha tag
    bool canGoBack = false;
    std::function<void()> goBack; // the navigator's back step

    QWidget* content = nullptr;          // the screen's content
    QWidget* chatsSidebar = nullptr;     // the conversations sidebar ("chats")
    QWidget* roomPage = nullptr;         // the open room's page ("chats" with a room)
    QWidget* documentsSidebar = nullptr; // the documents sidebar (documents, nothing open)
    QWidget* syncBanner = nullptr;
    // Builds the side drawer's content; none: no sidebar button.
    std::function<QWidget*()> phoneSidebar;

    std::function<void()> clearSelectedChat;
    std::function<void()> closeDocumentPane;
    std::function<void()> onAskWendo;
    std::function<void()> onRecordingPress;
    std::function<void(QWidget* anchor)> showRecordingOptions;

    PhoneNavigation navigation;
    PhoneWorkspaces workspaces;
};

// True when the list is past its end, or exactly at it with a positive overscroll.
bool isTrailingScrollPull(double pixels, double maxExtent, double overscroll = 0);

// The main window below 768 points: compact header, page body, the glass
// bottom bar that folds away while scrolling down, the "Record meeting"
// button in documents, and back handling that first closes what is open.
class PhoneLayout : public QWidget
{
public:
    static constexpr int kHeaderHeight = 56;
    static constexpr int kCollapseMs = 450;
    static constexpr double kTopInset = 8;

    explicit PhoneLayout(PhoneLayoutConfig config, QWidget* parent = nullptr);
    ~PhoneLayout() override;

    void setConfig(PhoneLayoutConfig config);
    const PhoneLayoutConfig& config() const { return _config; }

    bool roomOpen() const;
    bool documentOpen() const;
    bool listing() const;
    bool headerHasContent() const;
    bool headerShown() const;
    bool barShown() const;
    bool recordButtonShown() const;

    QWidget* header() const { return _header; }
    QWidget* body() const;
    GlassBottomBar* bottomBar() const { return _bar; }
    AppIconButton* sidebarButton() const { return _sidebarButton; }
    QWidget* recordButton() const { return _record; }
    // The calendar badge on the sidebar button: "" when none.
    QString calendarBadgeText() const;
    static QString calendarBadgeText(int upcoming);

    // A back request: true when the page may be left; otherwise what was open
    // inside it (the room, the document) has been closed.
    bool requestBack();

    // The bar's collapse: target 0 or 1, and the progress shown.
    double barCollapseTarget() const { return _collapseTarget; }
    double barCollapse() const { return _collapse; }
    // What the body's lists report.
    void scrollUpdated(double pixels, double minimum, double maximum, double delta);
    void overscrolled(double pixels, double maximum, double overscroll);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const PhoneLayoutConfig* previous);
    void rebuildHeader();
    void relayout();
    void setBarCollapsed(bool collapsed);
    void watchScrollAreas();
    void placeCalendarBadge();

    PhoneLayoutConfig _config;
    QWidget* _header = nullptr;
    QWidget* _bodyHost = nullptr;
    GlassBottomBar* _bar = nullptr;
    AppIconButton* _sidebarButton = nullptr;
    QWidget* _calendarBadge = nullptr;
    QWidget* _record = nullptr;
    QList<QPointer<QAbstractScrollArea>> _watched;
    double _collapseTarget = 0;
    double _collapse = 0;
    double _collapseFrom = 0;
    AppTransition _collapseProgress;
};

} // namespace tolvik
