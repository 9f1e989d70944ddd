#pragma once

#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>
#include <QString>

#include <functional>

#include <QMenu>

namespace tolvik {

// The menu's words; the labels default to the product's.
struct VisibilityToggleTexts
{
    QString fileLabel = QStringLiteral("File");
    QString fileDescription;
    QString draftLabel = QStringLiteral("Keep as draft");
    QString draftDescription;
};

// The "Draft" chip of a draft item: its menu files the item or keeps it a draft.
class VisibilityToggle : public AppInteraction
{
    Q_OBJECT

public:
    explicit VisibilityToggle(bool draft, VisibilityToggleTexts texts = {}, QWidget* parent = nullptr);
    ~VisibilityToggle() override;

    void setEnabledFlag(bool enabled);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    bool draft() const { return _draft; }

    // Opens the menu below the chip; does nothing while disabled or busy.
    void openMenu();
    // The open menu, if any.
    QMenu* menu() const { return _menu; }

Q_SIGNALS:
    // A menu option was chosen: true to keep the draft, false to file it.
    void draftChosen(bool keepDraft);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    QFont labelFont() const;
    QWidget* optionRow(bool value, char32_t glyph, const QString& label, const QString& description);
    void refreshEnabled();

    bool _draft;
    VisibilityToggleTexts _texts;
    bool _enabled = true;
    bool _busy = false;
    SpinnerRotation _spinner;
    QPointer<QMenu> _menu;
};

} // namespace tolvik
