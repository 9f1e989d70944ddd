#pragma once

#include <QWidget>

namespace tolvik {

struct RouteMatch;

// The section a location belongs to as a person reads it: its first path
// segment in words ("/tasks/t1" is "Tasks", "/more-apps/x" is "More apps");
// empty for an empty path.
QString placeholderSectionName(const QString& location);

// The page of a route whose screen is not built yet: the section's name,
// a note, and the location it was opened with, as plain text.
class RoutePlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    explicit RoutePlaceholderPage(const RouteMatch& match, QWidget* parent = nullptr);
    // `screen` and `detail` name the route's screen for tests and logs; the
    // page shows the location's section, or `detail` without a location.
    RoutePlaceholderPage(const QString& screen, const QString& detail, const QString& location, QWidget* parent = nullptr);

    // What the page shows as its title.
    QString title() const { return _title; }
    // The route's screen (and its detail), as the route table names it.
    QString screenName() const { return _screen; }

private:
    QString _screen;
    QString _title;
};

// Where a location leads nowhere (no route, or redirects going round).
class RouterErrorPage : public QWidget
{
public:
    RouterErrorPage(const QString& location, const QString& reason, QWidget* parent = nullptr);
};

} // namespace tolvik
