#pragma once

#include <QWidget>

namespace tolvik {

struct RouteMatch;

// The page of a route whose screen is not built yet: the screen's name (and
// its section), and the location it was opened with, as plain text.
class RoutePlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    explicit RoutePlaceholderPage(const RouteMatch& match, QWidget* parent = nullptr);
    RoutePlaceholderPage(const QString& title, const QString& detail, const QString& location, QWidget* parent = nullptr);

    QString title() const { return _title; }

private:
    QString _title;
};

// Where a location leads nowhere (no route, or redirects going round).
class RouterErrorPage : public QWidget
{
    Q_OBJECT

public:
    RouterErrorPage(const QString& location, const QString& reason, QWidget* parent = nullptr);
};

} // namespace tolvik
