#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvik {

class AppSwitch;
class SettingsText;
class SettingsRowIcon;

// One line of a settings card: an optional leading icon, the title with an
// optional subtitle below it, and an optional trailing control.
class SettingsRow : public QWidget
{
public:
    static QMargins defaultPadding() { return QMargins(16, 12, 16, 12); }

    SettingsRow(QWidget* title, QWidget* leading = nullptr, const QString& subtitle = {}, QWidget* trailing = nullptr,
                QMargins padding = defaultPadding(), QWidget* parent = nullptr);

    QWidget* title() const { return _title; }
    QWidget* leading() const { return _leading; }
    QWidget* trailing() const { return _trailing; }
    SettingsText* subtitle() const { return _subtitle; }

private:
    QWidget* _title;
    QWidget* _leading;
    QWidget* _trailing;
    SettingsText* _subtitle = nullptr;
};

// A leading icon of a settings row: one glyph of the icon font, muted unless coloured.
class SettingsRowIcon : public QWidget
{
public:
    explicit SettingsRowIcon(char32_t glyph, QWidget* parent = nullptr);
    void setColor(std::optional<QColor> color);
    char32_t glyph() const { return _glyph; }
    QColor effectiveColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    std::optional<QColor> _color;
};

// A row with a switch. Tapping anywhere on an enabled row (an action and not
// busy) asks for the opposite value; the switch only shows it.
class SettingsSwitchRow : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        std::optional<char32_t> icon;
        QString subtitle;
        QWidget* tag = nullptr; // usually an AlphaTag
        bool value = false;
        std::function<void(bool)> onChanged;
        bool busy = false;
        QMargins padding = SettingsRow::defaultPadding();
    };

    explicit SettingsSwitchRow(Options options, QWidget* parent = nullptr);

    void setValue(bool value);
    void setBusy(bool busy);
    void setOnChanged(std::function<void(bool)> onChanged);
    bool value() const { return _value; }
    bool isInteractive() const;
    // Asks for the opposite value, as a tap does (when enabled).
    void toggle();
    AppSwitch* switchControl() const { return _switch; }
    SettingsRow* row() const { return _row; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void apply();

    SettingsRow* _row;
    AppSwitch* _switch;
    bool _value;
    bool _busy;
    bool _pressed = false;
    std::function<void(bool)> _onChanged;
};

// A choice among several: selected draws the icon and title in the primary
// colour with a check mark; disabled is dimmed and ignores taps.
class SettingsOptionRow : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<char32_t> icon;
        QString title;
        QString description;
        bool selected = false;
        bool disabled = false;
    };

    explicit SettingsOptionRow(Options options, QWidget* parent = nullptr);

    bool isSelected() const { return _options.selected; }
    bool isDisabled() const { return _options.disabled; }
    bool hasCheckMark() const;
    // Emits tapped() unless disabled.
    void activate();
    SettingsRow* row() const { return _row; }

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Options _options;
    SettingsRow* _row;
    bool _pressed = false;
};

} // namespace tolvik
