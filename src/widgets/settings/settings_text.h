#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

namespace tolvik {

struct AppTokens;

// Plain text in one of the settings type roles, recoloured when the theme
// changes. Remote text stays plain (never rich text).
class SettingsText : public QLabel
{
    Q_OBJECT

public:
    enum class Role { body, caption };
    using ColorFn = std::function<QColor(const AppTokens&)>;

    explicit SettingsText(const QString& text, Role role = Role::body, ColorFn color = {}, QWidget* parent = nullptr);

    void setColorFn(ColorFn color);
    void setWeight(int weight);
    QColor textColor() const;

private:
    void applyTheme();

    Role _role;
    ColorFn _color;
    int _weight = -1;
};

} // namespace tolvik
