#pragma once

#include <QWidget>

namespace tolvik {

class AppCard;

// The card every settings group sits in.
class SettingsCard : public QWidget
{
public:
    explicit SettingsCard(QWidget* child, QWidget* parent = nullptr);
    AppCard* card() const { return _card; }

private:
    AppCard* _card;
};

// A card holding one muted caption: what a feature has to say before it has
// anything to show.
SettingsCard* settingsNoteCard(const QString& text, QWidget* parent = nullptr);

// `content`: inside a card whose content is already padded, from that padding.
enum class SettingsDividerInset { icon, none, content };

// A rule between rows: the standard border width in ink 8, starting where a
// row's text starts (after its icon) or 16 points in.
class SettingsDivider : public QWidget
{
public:
    explicit SettingsDivider(SettingsDividerInset inset = SettingsDividerInset::icon, QWidget* parent = nullptr);
    int leadingInset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsDividerInset _inset;
};

} // namespace tolvik
