#pragma once

#include "core/theme/apple_typography.h"
#include "widgets/settings/settings_row.h"

#include <QFrame>
#include <QMargins>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppBadge;
class ThemedLabel;

// Plain, wrapping text of a setup page whose font and colour follow the theme.
ThemedLabel* moreAppsText(const QString& text, std::function<TextStyle()> style, std::function<QColor()> color);
QColor moreAppsInk();
QColor moreAppsMuted();
QColor moreAppsPrimary();

// The rounded (12), bordered box a setup page's connection and features sit in.
class MoreAppsBox : public QFrame
{
public:
    explicit MoreAppsBox(std::function<QColor()> fill, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return _column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> _fill;
    QVBoxLayout* _column;
};

// A spinner centred in its row while the connection is read.
QWidget* moreAppsLoading(const QString& name);

// Names the tests and the tour find a page's parts by.
struct MoreAppsNames
{
    QString prompt;     // the connect prompt's box
    QString loadError;  // "Could not load: ..."
    QString connect;    // its "Connect" button
    QString account;    // one account row
    QString address;    // the row's e-mail
    QString primary;    // "Primary"
    QString disconnect; // the row's "Disconnect"
    QString connected;  // the "Connected" badge
};

// The connect prompt: the failure line when the connection could not be read, the sentence and
// "Connect", which shows a spinner and takes no taps while a connect runs.
MoreAppsBox* moreAppsConnectPrompt(const MoreAppsNames& names, std::function<QColor()> fill,
                                   const std::optional<QString>& error, const QString& sentence, bool connecting,
                                   std::function<void()> onConnect);

// One connected account: its icon, the e-mail with "Primary" under it for the primary account, and
// "Disconnect" (in the error colour; no taps while a disconnect runs).
QWidget* moreAppsAccountRow(const MoreAppsNames& names, char32_t glyph, double glyphSize, const QString& email,
                            bool primary, bool disconnecting, std::function<void()> onDisconnect);

// "Connected" with a check, in the success colour on a 15 % tint of it.
AppBadge* moreAppsConnectedBadge(const QString& name);

// The head of an app's setup page: its logo, its name in bold and what it does, `gap` apart.
QWidget* moreAppsHeader(QWidget* logo, const QString& title, const QString& blurb, int gap);

// The Personal / Workspace scopes on a line of their own, Personal chosen: they do nothing yet,
// and the personal scope is what the page shows.
QHBoxLayout* moreAppsScopes(const QString& name);

// A feature switch only its page reads (nothing is stored or sent): a tap flips `value`, which
// must outlive the row (the page's own member).
SettingsSwitchRow* moreAppsPageSwitch(SettingsSwitchRow::Options options, const QString& name, bool& value);

// What the assistant can do with the app, a row each: `logo()` beside the tool's name.
struct MoreAppsToolRows
{
    QString name; // every row's object name
    std::function<QWidget*()> logo;
    QMargins margins;
    int gap = 0;
};
void addMoreAppsToolRows(QVBoxLayout* column, const QStringList& tools, const MoreAppsToolRows& look);

} // namespace tolvik
