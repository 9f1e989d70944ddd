#include "widgets/phone/phone_layout.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/bottom_band.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar.h"
#include "widgets/layout/column_surface.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/panels/panel_route.h"
#include "widgets/phone/glass_bottom_bar.h"
#include "widgets/phone/phone_header_title.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMetaObject>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <set>

namespace tolvik {
namespace {

constexpr char32_t kPhoneBackGlyph = 0xE048;
constexpr char32_t kPhoneSidebarGlyph = 0xE434;
constexpr char32_t kPhoneRecordGlyph = 0xE118;

// The count on the sidebar button: 10-point semibold on the primary colour,
// at least 16 by 16, corners of 8.
class PhoneCalendarBadge : public QWidget
{
public:
    explicit PhoneCalendarBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("phone-calendar-badge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text)
    {
        _text = text;
        setAccessibleName(text);
        resize(sizeHint());
        update();
    }
    QString text() const { return _text; }
    QSize sizeHint() const override
    {
        const double w = QFontMetricsF(font10()).horizontalAdvance(_text) + 8;
        return QSize(int(std::ceil(std::max(16.0, w))), 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, tokens.colors.mePrimary);
        painter.setFont(font10());
        painter.setPen(AppleColors::onAccent(tokens.colors.mePrimary));
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    static QFont font10() { return AppleTypography::role(600, 10).toFont(); }
    QString _text;
};

QEasingCurve phoneCollapseCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.32, 0.72), QPointF(0, 1), QPointF(1, 1));
    return curve;
}

} // namespace

bool isTrailingScrollPull(double pixels, double maxExtent, double overscroll)
{
    return pixels > maxExtent || (pixels == maxExtent && overscroll > 0);
}

PhoneLayout::PhoneLayout(PhoneLayoutConfig config, QWidget* parent)
    : QWidget(parent), _collapseProgress([this] {
          static const QEasingCurve curve = phoneCollapseCurve();
          _collapse = _collapseFrom + (_collapseTarget - _collapseFrom) * curve.valueForProgress(_collapseProgress.value());
          if (_bar)
              _bar->setCollapse(_collapse);
      })
{
    setObjectName(QStringLiteral("phone-layout"));
    _collapseProgress.jumpTo(1);
    _bodyHost = new QWidget(this);
    _bodyHost->setObjectName(QStringLiteral("phone-body"));
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("phone-header"));
    new QHBoxLayout(_header);
    _bar = new GlassBottomBar({}, this);
    // Snack bars (an undo offer after a delete) stand above the tabs, never over them.
    _bar->setProperty(kSnackBarKeepsClear, true);
    connect(_bar, &GlassBottomBar::askWendoTapped, this, [this] {
        if (_config.onAskWendo)
            _config.onAskWendo();
    });
    connect(_bar, &GlassBottomBar::askWendoLongPressed, this, [this] {
        if (_config.onRecordingPress)
            _config.onRecordingPress();
    });
    auto* record = new AppIconButton(kPhoneRecordGlyph, QStringLiteral("Record meeting"), this);
    record->setObjectName(QStringLiteral("recording_fab_mobile"));
    record->setBoxSize(44);
    record->setIconSize(20);
    record->setTinted(true);
    connect(record, &AppInteraction::tapped, this, [this] {
        if (_config.showRecordingOptions)
            _config.showRecordingOptions(_record);
    });
    _record = record;
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    _config.content = nullptr;
    setConfig(std::move(config));
}

PhoneLayout::~PhoneLayout() = default;

void PhoneLayout::setConfig(PhoneLayoutConfig config)
{
    PhoneLayoutConfig previous = std::move(_config);
    _config = std::move(config);
    apply(&previous);
}

bool PhoneLayout::roomOpen() const
{
    return _config.activeFeature == QLatin1String("chats") && _config.roomSelected;
}

bool PhoneLayout::documentOpen() const
{
    return _config.activeFeature == QLatin1String("documents") && _config.documentPaneOpen;
}

bool PhoneLayout::listing() const
{
    const bool chatList = _config.activeFeature == QLatin1String("chats") && !_config.roomSelected;
    const bool documentList = _config.activeFeature == QLatin1String("documents") && !_config.documentPaneOpen;
    return chatList || documentList;
}

bool PhoneLayout::headerHasContent() const
{
    return _config.customHeader || (!_config.title.isEmpty() && !listing()) || !_config.actions.isEmpty();
}

bool PhoneLayout::headerShown() const
{
    return headerHasContent() && !roomOpen() && !documentOpen();
}

bool PhoneLayout::barShown() const
{
    // A room page has its composer at the bottom, in chats or opened from another section.
    return !_config.roomSelected && !_config.keyboardUp;
}

bool PhoneLayout::recordButtonShown() const
{
    return _config.activeFeature == QLatin1String("documents") && !_config.meetingCaptureLive &&
           _config.meetingCaptureAvailable;
}

QString PhoneLayout::calendarBadgeText(int upcoming)
{
    return phoneCountText(upcoming);
}

QString PhoneLayout::calendarBadgeText() const
{
    return (_config.phoneSidebar && _calendarBadge) ? calendarBadgeText(_config.upcomingCalendarCount) : QString();
}

QWidget* PhoneLayout::body() const
{
    if (_config.activeFeature == QLatin1String("documents") && !_config.documentPaneOpen && _config.documentsSidebar)
        return _config.documentsSidebar;
    if (_config.activeFeature == QLatin1String("chats")) {
        if (_config.roomSelected && _config.roomPage)
            return _config.roomPage;
        if (_config.chatsSidebar)
            return _config.chatsSidebar;
    }
    return _config.content;
}

bool PhoneLayout::requestBack()
{
    if (roomOpen()) {
        // Back closes the room, not the page.
        if (_config.clearSelectedChat)
            _config.clearSelectedChat();
        return false;
    }
    if (documentOpen()) {
        if (_config.closeDocumentPane)
            _config.closeDocumentPane();
        return false;
    }
    return true;
}

void PhoneLayout::apply(const PhoneLayoutConfig* previous)
{
    const std::set<QWidget*> kept{_config.content,          _config.chatsSidebar, _config.roomPage,
                                  _config.documentsSidebar, _config.syncBanner,   _config.customHeader,
                                  _config.leading};
    std::set<QWidget*> keptLists(_config.actions.begin(), _config.actions.end());
    keptLists.insert(_config.titleTags.begin(), _config.titleTags.end());
    if (previous) {
        QList<QWidget*> old{previous->content,          previous->chatsSidebar, previous->roomPage,
                            previous->documentsSidebar, previous->syncBanner,   previous->customHeader,
                            previous->leading};
        old.append(previous->actions);
        old.append(previous->titleTags);
        for (QWidget* w : old)
            if (w && !kept.count(w) && !keptLists.count(w)) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
    }
    for (QWidget* w : {_config.content, _config.chatsSidebar, _config.roomPage, _config.documentsSidebar,
                       _config.syncBanner})
        if (w && w->parentWidget() != _bodyHost)
            w->setParent(_bodyHost);
    _bar->setNavigation(_config.navigation);
    _bar->setWorkspaces(_config.workspaces);
    rebuildHeader();
    watchScrollAreas();
    relayout();
}

void PhoneLayout::rebuildHeader()
{
    auto* row = static_cast<QHBoxLayout*>(_header->layout());
    // Keep the caller's views; drop what the header built itself.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            const bool callers = w == _config.customHeader || w == _config.leading || _config.actions.contains(w);
            if (!callers) {
                for (QWidget* tag : _config.titleTags)
                    if (w->isAncestorOf(tag))
                        tag->setParent(_header);
                w->hide();
                w->deleteLater();
            }
        }
        delete item;
    }
    _sidebarButton = nullptr;
    delete _calendarBadge;
    _calendarBadge = nullptr;
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    if (_config.leading) {
        _config.leading->setParent(_header);
        row->addWidget(_config.leading, 0, Qt::AlignVCenter);
    } else if (_config.canGoBack) {
        auto* back = new AppIconButton(kPhoneBackGlyph, QStringLiteral("Back"), _header);
        back->setObjectName(QStringLiteral("phone-header-back"));
        connect(back, &AppInteraction::tapped, this, [this] {
            if (_config.goBack)
                _config.goBack();
        });
        row->addWidget(back, 0, Qt::AlignVCenter);
    }
    if (_config.customHeader) {
        _config.customHeader->setParent(_header);
        row->addWidget(_config.customHeader, 1, Qt::AlignVCenter);
    } else if (!_config.title.isEmpty() && !listing()) {
        row->addSpacing(8);
        row->addWidget(new PhoneHeaderTitle(_config.title, _config.titleTags, _header), 0, Qt::AlignVCenter);
        row->addStretch(1);
    } else {
        row->addStretch(1);
    }
    for (QWidget* action : _config.actions) {
        action->setParent(_header);
        row->addWidget(action, 0, Qt::AlignVCenter);
        action->show();
    }
    if (_config.phoneSidebar) {
        _sidebarButton = new AppIconButton(kPhoneSidebarGlyph, QStringLiteral("Open sidebar"), _header);
        _sidebarButton->setObjectName(QStringLiteral("phone-sidebar-button"));
        _sidebarButton->setBoxSize(40);
        _sidebarButton->setIconSize(20);
        connect(_sidebarButton, &AppInteraction::tapped, this, [this] {
            QWidget* drawer = _config.phoneSidebar ? _config.phoneSidebar() : nullptr;
            if (!drawer)
                return;
            PanelRouteOptions options;
            options.presentation = PanelPresentation::sideSheet;
            options.title = QStringLiteral("Sidebar");
            PanelRoute::open(this, drawer, options);
        });
        row->addWidget(_sidebarButton, 0, Qt::AlignVCenter);
        _sidebarButton->installEventFilter(this);
        const QString badge = calendarBadgeText(_config.upcomingCalendarCount);
        if (!badge.isEmpty()) {
            auto* mark = new PhoneCalendarBadge(_header);
            mark->setText(badge);
            _calendarBadge = mark;
        }
    }
    if (_config.customHeader)
        _config.customHeader->show();
    if (_config.leading)
        _config.leading->show();
}

namespace {

void phoneLayoutHandFocus(QWidget* leaving, QWidget* shown)
{
    QWidget* focus = QApplication::focusWidget();
    if (!shown || !leaving->isVisible() || !focus || (focus != leaving && !leaving->isAncestorOf(focus)))
        return;
    // Hiding the focused page would pass the focus on as a Tab does, ringing the bar's first tab
    // after a tap on a row. It goes into the page that took its place, as code gives it: no ring.
    QWidget* target = shown;
    for (QWidget* next = shown->nextInFocusChain(); next && next != shown; next = next->nextInFocusChain()) {
        if (!shown->isAncestorOf(next))
            continue;
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
            target = next;
            break;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace

void PhoneLayout::relayout()
{
    const bool showHeader = headerShown();
    int top = 0;
    _header->setVisible(showHeader);
    if (showHeader) {
        const int h = _config.customHeader ? std::max(1, _config.customHeader->sizeHint().height()) : kHeaderHeight;
        // The top safe area counts as 8 points.
        _header->setGeometry(0, int(kTopInset), width(), h);
        _header->layout()->activate();
        top = int(kTopInset) + h;
        placeCalendarBadge();
    } else {
        top = int(kTopInset);
    }
    _bodyHost->setGeometry(0, top, width(), std::max(0, height() - top));
    int bodyTop = 0;
    if (_config.syncBanner) {
        const int h = _config.syncBanner->sizeHint().height();
        _config.syncBanner->setGeometry(0, 0, width(), h);
        _config.syncBanner->show();
        bodyTop = h;
    }
    QWidget* shown = body();
    const bool showBar = barShown();
    const int barHeight = showBar ? _bar->sizeHint().height() : 0;
    const QList<QWidget*> pages{_config.content, _config.chatsSidebar, _config.roomPage, _config.documentsSidebar};
    if (shown) {
        // The documents list ends in fixed rows (its last sections, Photos, Archive, Trash)
        // that cannot scroll out from under the bar: it stops above it.
        const int clear = shown == _config.documentsSidebar ? barHeight : 0;
        shown->setGeometry(0, bodyTop, width(), std::max(0, _bodyHost->height() - bodyTop - clear));
        shown->show();
    }
    for (QWidget* w : pages)
        if (w && w != shown) {
            phoneLayoutHandFocus(w, shown);
            // Kept alive with its state while another page shows.
            w->hide();
        }

    // Other pages run underneath the bar; their lists that reach the bottom edge scroll their
    // last row clear of it, also those a page builds after this.
    setProperty(kBottomBarBand, barHeight);
    if (shown && shown->layout())
        shown->layout()->activate();
    QList<KeyedList*> lists = shown ? shown->findChildren<KeyedList*>() : QList<KeyedList*>();
    if (auto* page = qobject_cast<KeyedList*>(shown))
        lists.prepend(page);
    for (KeyedList* list : lists)
        list->followBottomBand();
    _bar->setVisible(showBar);
    if (showBar) {
        _bar->setGeometry(0, height() - barHeight, width(), barHeight);
        _bar->raise();
    }
    const bool showRecord = recordButtonShown();
    _record->setVisible(showRecord);
    if (showRecord) {
        const QSize s = _record->sizeHint();
        const int barTop = showBar ? _bar->geometry().top() : height();
        _record->setGeometry(width() - 16 - s.width(), barTop - 12 - s.height(), s.width(), s.height());
        _record->raise();
    }
}

void PhoneLayout::watchScrollAreas()
{
    for (const QPointer<QAbstractScrollArea>& area : _watched)
        if (area) {
            area->verticalScrollBar()->disconnect(this);
            area->viewport()->removeEventFilter(this);
        }
    _watched.clear();
    for (auto* area : _bodyHost->findChildren<QAbstractScrollArea*>()) {
        QScrollBar* bar = area->verticalScrollBar();
        auto last = std::make_shared<int>(bar->value());
        auto settling = std::make_shared<bool>(false);
        // A value moved with its range (rows arriving, a list keeping its anchor row, a
        // transcript opening at its end) is the content settling, not a scroll: it moves no bar.
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar, last, settling] {
            *settling = true;
            QMetaObject::invokeMethod(
                this,
                [bar = QPointer<QScrollBar>(bar), last, settling] {
                    *settling = false;
                    if (bar)
                        *last = bar->value();
                },
                Qt::QueuedConnection);
        });
        connect(bar, &QScrollBar::valueChanged, this, [this, area, bar, last, settling](int value) {
            const int delta = value - *last;
            *last = value;
            // Pages kept alive behind the one on show scroll unseen.
            if (*settling || !area->isVisible())
                return;
            scrollUpdated(value, bar->minimum(), bar->maximum(), delta);
        });
        area->viewport()->installEventFilter(this);
        _watched.append(area);
    }
}

void PhoneLayout::scrollUpdated(double pixels, double minimum, double maximum, double delta)
{
    if (isTrailingScrollPull(pixels, maximum)) {
        setBarCollapsed(false);
        return;
    }
    if (pixels - minimum < 24)
        setBarCollapsed(false);
    else if (delta > 4)
        setBarCollapsed(true);
    else if (delta < -4)
        setBarCollapsed(false);
}

void PhoneLayout::overscrolled(double pixels, double maximum, double overscroll)
{
    if (isTrailingScrollPull(pixels, maximum, overscroll))
        setBarCollapsed(false);
}

void PhoneLayout::setBarCollapsed(bool collapsed)
{
    const double target = collapsed ? 1.0 : 0.0;
    if (target == _collapseTarget)
        return;
    _collapseTarget = target;
    _collapseFrom = _collapse;
    if (ReducedMotion::instance().enabled()) {
        _collapseProgress.jumpTo(1);
        _collapse = target;
        _bar->setCollapse(_collapse);
        return;
    }
    _collapseProgress.jumpTo(0);
    _collapseProgress.animateTo(1, kCollapseMs);
}

void PhoneLayout::placeCalendarBadge()
{
    if (!_calendarBadge || !_sidebarButton)
        return;
    // Stands out 6 points beyond the icon's top-right corner.
    const QRect button = _sidebarButton->geometry();
    const QPoint iconTopRight(button.center().x() + 10, button.center().y() - 10);
    const QSize s = _calendarBadge->sizeHint();
    _calendarBadge->setGeometry(iconTopRight.x() + 6 - s.width(), iconTopRight.y() - 6, s.width(), s.height());
    _calendarBadge->show();
    _calendarBadge->raise();
}

bool PhoneLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _sidebarButton && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeCalendarBadge();
    if (event->type() == QEvent::Wheel) {
        for (const QPointer<QAbstractScrollArea>& area : _watched) {
            if (area && watched == area->viewport()) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                QScrollBar* bar = area->verticalScrollBar();
                // Pulling on past the end of the list.
                if (wheel->angleDelta().y() < 0 && bar->value() >= bar->maximum())
                    overscrolled(bar->value(), bar->maximum(), -wheel->angleDelta().y());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PhoneLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PhoneLayout::paintEvent(QPaintEvent*)
{
    // The column surface, as the pages it holds: the top inset shows no band of another colour.
    QPainter painter(this);
    painter.fillRect(rect(), columnSurfaceColor(window()->width()));
    // An open room's page starts with its header, which runs up through the inset.
    if (roomOpen() && _config.roomPage && !_header->isVisible())
        painter.fillRect(QRect(0, 0, width(), int(kTopInset)), roomHeaderColor());
}

} // namespace tolvik
