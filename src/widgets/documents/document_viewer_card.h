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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Config _config;
    QWidget* _column = nullptr;
    QList<QLabel*> _labels;
    QStringList _boxTexts;
    QList<std::pair<QString, AppButton*>> _buttons;
};

// Holds a viewer's web view with the loading veil over it and the small floating button 16
// points in from the lower right, placed again on every resize.
class DocumentWebFrame : public QWidget
{
public:
    explicit DocumentWebFrame(QWidget* parent = nullptr);
    void setOverlays(QWidget* veil, QWidget* floating);
    void place();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _veil = nullptr;
    QWidget* _floating = nullptr;
};

} // namespace tolvik
