#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QComboBox;

namespace tolvik {

class AppIconButton;

// A field that shows a value and asks for a picker by tapped(): the value on one
// line in the drop-down field's box (36 high), with the chevron or a given
// trailing button at its end.
class AppPickerField : public AppInteraction
{
public:
    explicit AppPickerField(const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return _value; }
    // Replaces the chevron; the field keeps it as a child at its end.
    void setTrailing(AppIconButton* trailing);
    void setSemanticLabel(const QString& label);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _value;
    QPointer<AppIconButton> _trailing;
};

// A labelled drop-down choice: the toolkit's combo box in the kit's field look.
class AppMenuField : public QWidget
{
public:
    using Entry = QPair<QVariant, QString>;

    AppMenuField(QList<Entry> items, const QVariant& value, std::function<void(const QVariant&)> onChanged,
                 const QString& label = {}, QWidget* parent = nullptr);

    void setValue(const QVariant& value);
    QVariant value() const;
    QComboBox* comboBox() const { return _combo; }

private:
    void applyLook();

    QComboBox* _combo = nullptr;
    std::function<void(const QVariant&)> _onChanged;
};

} // namespace tolvik
