#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

// The main window's feature sidebar: the sidebar the feature in front
// installed, or the "Select a feature" placeholder when it gives none, on a
// column surface with its border on the right.
class SecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(const std::optional<QString>& subFeature)>;

    SecondarySidebar(const QString& activeFeature, const std::optional<QString>& subFeature, QWidget* parent = nullptr);

    // Features install their sidebars by exact feature key ("chats" draws no border of its own).
    static void install(const QString& feature, Factory factory);
    static void uninstallForTesting(const QString& feature);
    // Whether the feature installed a sidebar. The main window gives a column
    // only to those: a feature whose sidebar has not landed gets none.
    static bool hasSidebar(const QString& feature);

    bool showsPlaceholder() const { return _placeholder; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPadding();

    QString _feature;
    QVBoxLayout* _innerLayout = nullptr;
    bool _placeholder = false;
};

// Tells the layouts when a feature installs or removes its sidebar.
class SecondarySidebarInstalls : public QObject
{
    Q_OBJECT

public:
    static SecondarySidebarInstalls& instance();

Q_SIGNALS:
    void changed();
};

// "Select a feature": a 32-point glyph, 16 points, then the text in the large
// body style, centred as one block; the text wraps rather than clip when the
// column is narrower than it.
class SidebarPlaceholder final : public QWidget
{
public:
    explicit SidebarPlaceholder(QWidget* parent = nullptr);

    QWidget* glyph() const { return _glyph; }
    QLabel* text() const { return _text; }

private:
    void applyTheme();

    QWidget* _glyph = nullptr;
    QLabel* _text = nullptr;
};

} // namespace tolvik
