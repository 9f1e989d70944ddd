#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;

// One centred card of the document viewers: an icon, a title, a message, an optional badge,
// size line and boxes (offline note, address, file name), and a row of buttons. Presses are
// told by `buttonPressed` with the button's id.
class DocumentViewerCard : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { primary, error, accent };

    struct Button
    {
        QString id;
        QString label;
        bool outlined = false;
        bool enabled = true;
        std::optional<char32_t> icon;
    };

    struct Config
    {
        char32_t glyph = 0xE0C0;
        Tone tone = Tone::primary;
        // With Tone::accent: the icon's colour, also its disc and the badge's ground.
        std::optional<QColor> accent;
        bool disc = false;
        QString title;
        bool titleInTone = false;
        QString message;
        std::optional<QString> badge;
        std::optional<QString> sizeText;
        std::optional<QString> noteBox;
        std::optional<QString> linkBox;
        std::optional<QString> fileBox;
        QList<Button> buttons;
        // Buttons stacked (the failed card) rather than side by side.
        bool stacked = false;
    };

    explicit DocumentViewerCard(Config config, QWidget* parent = nullptr);

    const Config& config() const { return _config; }
    AppButton* button(const QString& id) const;
    // The texts shown, top to bottom (tests).
    QStringList texts() const;

Q_SIGNALS:
    void buttonPressed(const QString& id);

private:
    Config _config;
    QList<QLabel*> _labels;
    QStringList _boxTexts;
    QList<std::pair<QString, AppButton*>> _buttons;
};

} // namespace tolvik
