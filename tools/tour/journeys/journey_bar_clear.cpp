// The floating assistant bar leaves every main page whole: at 1440x900 and at 1100x800 each page
// of the rail and each settings section is scrolled to its end, and no text and no control a
// person can reach lies under the collapsed bar. Before, the Settings build channel rows and the
// last rows of other pages rested under it.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/layout/navigation_items.h"
#include "core/theme/theme_pack_registry.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/settings/settings_section.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/wendo_bar/wendo_control_panel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

namespace {

const QString kJourneyBarClear = QStringLiteral("bar-clear");

// The part of `widget` a person sees, in its window's coordinates: cut by each holder; empty when
// nothing of it shows.
QRect barClearShownRect(const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return {};
    QRect box(QPoint(0, 0), widget->size());
    for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget()) {
        box.translate(at->pos());
        box &= QRect(QPoint(0, 0), at->parentWidget()->size());
        if (box.isEmpty())
            return {};
    }
    return box;
}

tolvik::WendoControlPanel* barClearBar(QWidget* window)
{
    for (auto* bar : window->findChildren<tolvik::WendoControlPanel*>())
        if (!barClearShownRect(bar).isEmpty())
            return bar;
    return nullptr;
}

// Text a person reads or a control a person reaches.
bool barClearCounts(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().trimmed().isEmpty() || !label->pixmap().isNull();
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractButton*>(widget))
        return true;
    if (auto* tap = qobject_cast<const tolvik::AppInteraction*>(widget); tap && tap->isInteractive())
        return true;
    return widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QAbstractScrollArea*>(widget);
}

QString barClearName(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" #") + widget->objectName();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        name += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
    else if (!widget->accessibleName().isEmpty())
        name += QStringLiteral(" \"") + widget->accessibleName() + QLatin1Char('"');
    for (const QWidget* up = widget->parentWidget(); up && widget->objectName().isEmpty(); up = up->parentWidget())
        if (!up->objectName().isEmpty()) {
            name += QStringLiteral(" in #") + up->objectName();
            break;
        }
    return name;
}

// Every scrolling part of the page at its end; false when one does not stay there.
bool barClearScrollToEnd(QWidget* window, const QWidget* bar)
{
    bool atEnd = true;
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        if (barClearShownRect(area).isEmpty() || bar->isAncestorOf(area))
            continue;
        QScrollBar* scroll = area->verticalScrollBar();
        if (scroll->value() != scroll->maximum()) {
            scroll->setValue(scroll->maximum());
            atEnd = false;
        }
    }
    return atEnd;
}

// What lies under the collapsed bar once every page part is scrolled to its end.
QStringList barClearUnder(QWidget* window, tolvik::WendoControlPanel* bar)
{
    const int margin = tolvik::WendoControlPanel::kShadowMargin;
    const QRect pill = barClearShownRect(bar).adjusted(margin, margin, -margin, -margin);
    QStringList under;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget == bar || bar->isAncestorOf(widget) || widget->objectName().startsWith(QStringLiteral("wendo-control-panel")))
            continue;
        if (!barClearCounts(widget))
            continue;
        const QRect shown = barClearShownRect(widget);
        if (shown.width() <= 1 || shown.height() <= 1 || !shown.intersects(pill))
            continue;
        // A control inside another one under the bar is told with it.
        bool told = false;
        for (QWidget* up = widget->parentWidget(); up && !told; up = up->parentWidget())
            told = barClearCounts(up) && !barClearShownRect(up).intersected(pill).isEmpty();
        if (!told)
            under << barClearName(widget);
    }
    return under;
}

struct BarClearPage
{
    QString route;
    QString section; // a settings section, opened as its sidebar row opens it
};

} // namespace

QCoro::Task<bool> journeyBarClear(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state)
        co_return tourFail(context, kJourneyBarClear, QStringLiteral("bar-clear"), QStringLiteral("no window"));

    QList<BarClearPage> pages;
    const tolvik::NavLabels& labels = tolvik::ThemePackRegistry::instance().current().navLabels();
    for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(labels))
        if (item.route != QLatin1String("/chats"))
            pages.append({item.route, {}});
    for (tolvik::SettingsSection section : tolvik::allSettingsSections())
        pages.append({QStringLiteral("/settings"), tolvik::settingsSectionName(section)});

    const QSize sizes[] = {{1440, 900}, {1100, 800}};
    QStringList faults;
    int checked = 0;
    for (const QSize& size : sizes) {
        window->resize(size);
        for (const BarClearPage& page : pages) {
            if (!window)
                co_return false;
            const QString name = page.route + (page.section.isEmpty() ? QString() : QLatin1Char('/') + page.section);
            if (!page.section.isEmpty())
                state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), page.section);
            tourOpen(*root, page.route);
            tourRestPointer();
            auto shown = tourWaitUntil([route = page.route] { return tourLocation().startsWith(route); }, 10000);
            if (!co_await std::move(shown)) {
                faults << QStringLiteral("%1 at %2x%3 did not open").arg(name).arg(size.width()).arg(size.height());
                continue;
            }
            const QString unsettled = co_await tourSettle(context);
            if (!unsettled.isEmpty())
                tourPrint(QStringLiteral("   ") + unsettled);
            if (!window)
                co_return false;
            tolvik::WendoControlPanel* bar = barClearBar(window);
            if (!bar)
                continue; // the page does not offer the bar
            // Lists that load more at their end grow: scrolled again until they stay at the end.
            QPointer<tolvik::WendoControlPanel> watched(bar);
            auto ended = tourWaitUntil([window, watched] { return !window || !watched || barClearScrollToEnd(window, watched); },
                                       kTourShowCapMs);
            co_await std::move(ended);
            if (!window || !watched)
                continue;
            ++checked;
            const QStringList under = barClearUnder(window, watched);
            const QString slug = tourSlug(name) + QStringLiteral("-%1").arg(size.width());
            if (under.isEmpty() && page.section == QLatin1String("customize"))
                tourCapture(context, QStringLiteral("bar-clear-") + slug, QStringLiteral("nothing under the bar"));
            if (!under.isEmpty()) {
                tourCapture(context, QStringLiteral("bar-clear-") + slug, under.join(QStringLiteral("; ")));
                faults << QStringLiteral("%1 at %2x%3: under the assistant bar: %4")
                              .arg(name)
                              .arg(size.width())
                              .arg(size.height())
                              .arg(under.join(QStringLiteral("; ")));
            }
        }
    }
    tourPrint(QStringLiteral("   %1 pages with the bar checked at their end").arg(checked));
    if (checked == 0)
        faults << QStringLiteral("no page showed the assistant bar");
    for (const QString& fault : faults)
        tourPrintError(QStringLiteral("   ") + fault);
    if (!faults.isEmpty()) {
        context.failed = true;
        co_return false;
    }
    co_return true;
}
