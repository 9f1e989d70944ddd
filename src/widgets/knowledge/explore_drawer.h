#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

class AppIconButton;
class Pressable;

// Who is signed in and where the window is, for the Explore drawer.
struct ExploreDrawerValues
{
    QString userId;
    QString displayName; // "User" is shown when empty
    QString email;       // nothing is shown when empty
    QString avatarUrl;
    QString location;    // the current route's location
};

// The Explore screen's drawer on narrow windows: a close button, the signed-in person's header
// and the entries "Connectors" and "Settings", the one whose path begins the location
// highlighted. It tells what was chosen; its owner closes it and goes there.
class ExploreDrawer final : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        char32_t glyph;
        QString label;
        QString path;
    };
    static const QList<Entry>& entries();

    explicit ExploreDrawer(ExploreDrawerValues values, QWidget* parent = nullptr);

    AppIconButton* closeButton() const { return _close; }
    Pressable* header() const { return _header; }
    Pressable* entryButton(const QString& path) const;
    bool isHighlighted(const QString& path) const;
    QString shownName() const;

Q_SIGNALS:
    void closeRequested();
    void profileRequested();
    void entryChosen(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExploreDrawerValues _values;
    AppIconButton* _close = nullptr;
    Pressable* _header = nullptr;
    QList<Pressable*> _entries;
};

} // namespace tolvik
