#include "screens/tasks/task_lens_navigation.h"

#include "widgets/routing/router_view.h"

#include <QPointer>
#include <QWidget>

namespace tolvik {

TaskNavigate routerNavigateFrom(QWidget* view)
{
    return [guard = QPointer<QWidget>(view)](const QString& location) {
        if (!guard)
            return;
        if (RouterView* router = routerViewAbove(guard))
            router->go(location);
    };
}

QString taskChromePath(const QWidget* view)
{
    const QString location = RouterView::currentRouteUri(view);
    if (location.isEmpty())
        return QStringLiteral("/tasks");
    qsizetype cut = location.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = location.indexOf(mark);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return location.left(cut);
}

} // namespace tolvik
