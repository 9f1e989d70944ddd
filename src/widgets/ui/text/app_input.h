#pragma once

#include "core/theme/apple_typography.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

struct AppTokens;
class AppIconButton;

// `inline_` is the look for editing text in place ("inline" is taken by C++).
enum class AppInputVariant { standard, compact, inline_ };

// A label in the kit's label style above any control, 4 apart.
class AppLabeledField : public QWidget
{
public:
    AppLabeledField(const QString& label, QWidget* child, QWidget* parent = nullptr);
    QWidget* labelWidget() const { return _label; }

private:
    QWidget* _label;
};

// The kit's text field: a bare editor inside the field's own box in one of
// three looks, with an optional label above and an error or support line below.
class AppInput : public QWidget
{
    Q_OBJECT

public:
    // maxLines 1 is a one-line field; more makes a multi-line editor.
    explicit AppInput(AppInputVariant variant = AppInputVariant::standard, int maxLines = 1, QWidget* parent = nullptr);
    ~AppInput() override;

    QString text() const;
    void setText(const QString& text);
    void setHintText(const QString& hint);
    void setLabel(const QString& label);
    void setErrorText(const QString& error);
    void setSupportText(const QString& support);
    void setInvalid(bool invalid);
    void setFieldEnabled(bool enabled);
    void setReadOnly(bool readOnly);
    // The text's style in place of the variant's (a page title's, say); it holds across restyles.
    void setTextStyle(const TextStyle& style);
    void setObscureText(bool obscure);
    void setPrefixText(const QString& prefix);
    void setPrefixIcon(char32_t glyph);
    // The field takes it over.
    void setTrailing(AppIconButton* trailing);
    // A minimum height for a one-line field; vertical padding goes.
    void setFieldHeight(int height);
    // A multi-line field as tall as its wrapped text (one line at least, maxLines at most) in
    // place of maxLines' height; a line break typed or pasted becomes a space.
    void setGrowsWithText(bool grows);
    // The wrapped lines the height holds now.
    int shownLines() const { return _shownLines; }

    bool isInvalid() const { return _invalid || !_error.isEmpty(); }
    bool isEditable() const { return _enabled && !_readOnly; }
    bool hasFieldFocus() const { return _focused; }
    bool isHovered() const { return _hovered; }

    QWidget* editor() const { return _editor; }
    QWidget* box() const { return _box; }
    QWidget* errorLine() const { return _errorLine; }
    QWidget* supportLine() const { return _supportLine; }
    QWidget* prefixLabel() const { return _prefix; }
    // The outer ring while it shows (drawn outside the box); nullptr otherwise.
    QWidget* ringWidget() const;
    AppLabeledField* labeledField() const { return _labeled; }

    // The box's colours now (focus eased over 150 ms).
    QColor fillColor() const;
    QColor borderColor() const;
    QColor ringColor() const;

    static double fontSize(AppInputVariant variant);
    static TextStyle standardTextStyle();
    static TextStyle labelStyle(const AppTokens& tokens);
    static QColor standardFill(const AppTokens& tokens);

Q_SIGNALS:
    void textChanged(const QString& text);
    void submitted(const QString& text);
    void editingComplete();
    // The field took or lost the keyboard.
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Box;
    void restyle();
    void fitHeight();
    int grownHeight(int editorWidth) const;
    void rebuildColumn();
    void setFocusedFlag(bool focused);
    void placeRing();
    void watchRingChain(const QList<QWidget*>& chain);

    AppInputVariant _variant;
    int _maxLines;
    QWidget* _box;
    QWidget* _editor;
    QWidget* _prefix = nullptr;
    QWidget* _prefixIcon = nullptr;
    AppIconButton* _trailing = nullptr;
    QWidget* _errorLine;
    QWidget* _supportLine;
    AppLabeledField* _labeled = nullptr;
    QPointer<QWidget> _ring;
    QList<QPointer<QWidget>> _ringChain; // the box and the ancestors between it and the ring's parent
    QString _labeledFor; // the label _labeled was made with
    QString _labelText;
    QString _error;
    QString _support;
    QString _prefixText;
    bool _invalid = false;
    bool _enabled = true;
    bool _readOnly = false;
    bool _obscure = false;
    bool _focused = false;
    bool _hovered = false;
    int _fieldHeight = 0;
    bool _grows = false;
    int _shownLines = 0;
    std::optional<TextStyle> _textStyle;
    AppTransition _focusTransition;
};

} // namespace tolvik
