#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// The main window's feature sidebar: the sidebar the feature in front
// installed, or the "Select a feature" placeholder, on a column surface with
// its border on the right.
class SecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(const std::optional<QString>& subFeature)>;

    SecondarySidebar(const QString& activeFeature, const std::optional<QString>& subFeature, QWidget* parent = nullptr);

    // Features install their sidebars by exact feature key ("chats" draws no border of its own).
    static void install(const QString& feature, Factory factory);
    static void uninstallForTesting(const QString& feature);

    bool showsPlaceholder() const { return _placeholder; }

private:
    bool _placeholder = false;
};

} // namespace tolvik
