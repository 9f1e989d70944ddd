#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace tolvik {

class AppSearchClearControl;
class TextController;
class WindowResizeFollower;

// `standard`: forms, panels and pickers; `sidebar`: the top row of a sidebar.
enum class AppSearchFieldVariant { standard, sidebar };

// The one search box of the app: a tinted box with a search glyph, a bare
// one-line editor, a clear control while there is text and an optional
// trailing control. It does not search: it tells its owner the text.
class AppSearchField : public QWidget
{
    Q_OBJECT

public:
    explicit AppSearchField(AppSearchFieldVariant variant = AppSearchFieldVariant::standard,
                            QWidget* parent = nullptr);
    ~AppSearchField() override;

    // The owner's controller; the field follows it and never deletes it. Null
    // goes back to the field's own controller.
    void setController(TextController* controller);
    // The controller in use (the owner's or the field's own).
    TextController* controller() const;
    // The owner's text when it gives no controller: whenever it differs from the
    // field's text, the field takes it with the caret at its end.
    void setValue(const QString& value);
    void setHintText(const QString& hint);
    void setSemanticLabel(const QString& label);
    // Takes the focus when first shown.
    void setAutofocus(bool autofocus);
    // Shown at the end of the box; the field takes it over. Null removes the
    // current one (deleted).
    void setTrailing(QWidget* trailing);
    // Minimum height of the box; the content stays centred.
    void setBoxHeight(std::optional<int> height);
    // Absent: the theme's medium radius.
    void setBorderRadius(std::optional<double> radius);

    AppSearchFieldVariant variant() const { return _variant; }
    QString text() const;
    // Empties the text and tells changed(""), then cleared().
    void clear();

    QLineEdit* editor() const { return _editor; }
    QWidget* trailing() const { return _trailing; }
    // The disc with the cross; null or hidden while there is no text.
    QWidget* clearDisc() const;
    // What takes a click on clear now: the disc on wide windows, the 44-wide
    // strip over the box's right end on narrow ones; null without text.
    QWidget* clearTarget() const;
    double textSize() const;
    double borderRadius() const;
    QColor fillColor() const;

Q_SIGNALS:
    // Every edit by the user, and "" on clear; not changes the owner makes.
    void changed(const QString& text);
    void submitted(const QString& text);
    // After clear() told changed(""): the owner may act at once instead of waiting.
    void cleared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followController(TextController* controller);
    TextController* ownController();
    void syncFromController();
    void refreshClear();
    void restyle();

    AppSearchFieldVariant _variant;
    QHBoxLayout* _row;
    QWidget* _glyph;
    QLineEdit* _editor;
    AppSearchClearControl* _disc;
    AppSearchClearControl* _strip;
    QWidget* _trailing = nullptr;
    WindowResizeFollower* _follower;
    QPointer<TextController> _ownerController;
    TextController* _own = nullptr;
    QPointer<TextController> _followed;
    std::optional<QString> _value;
    std::optional<int> _boxHeight;
    std::optional<double> _radius;
    bool _autofocus = false;
    bool _shownOnce = false;
};

} // namespace tolvik
