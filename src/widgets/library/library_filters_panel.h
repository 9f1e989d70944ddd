#pragma once

#include "models/library/library_view.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace tolvik {

class AppInteraction;
class LibraryChip;
class RailSelect;
class WrapRow;

// The Library's filters: "FILTERS" (or "FILTERS · N") with Reset, then status, access, kind and
// lifecycle choices and the label chips. Every pick is told at once as the whole new filters.
// In a sheet it drops its top border and margin.
class LibraryFiltersPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kNoLabelsText = "No labels yet. Give a page one from its menu.";

    explicit LibraryFiltersPanel(bool inSheet = false, QWidget* parent = nullptr);
    ~LibraryFiltersPanel() override;

    // `suggestions`: the labels to offer, the filters' own first.
    void setInputs(LibraryFilters filters, QStringList suggestions);
    const LibraryFilters& filters() const { return _filters; }

    QString headerText() const;
    AppInteraction* resetButton() const { return _reset; }
    RailSelect* statusSelect() const { return _status; }
    RailSelect* accessSelect() const { return _access; }
    RailSelect* kindSelect() const { return _kind; }
    RailSelect* lifecycleSelect() const { return _lifecycle; }
    const QList<LibraryChip*>& labelChips() const { return _chips; }
    bool showsNoLabels() const;

    // What each pick makes of the filters (the panel tells these).
    static LibraryFilters reset(const LibraryFilters& filters);
    static LibraryFilters withStatus(const LibraryFilters& filters, const QString& value);
    static LibraryFilters withAccess(const LibraryFilters& filters, const QString& value);
    static LibraryFilters withKindValue(const LibraryFilters& filters, const QString& value);
    static LibraryFilters withLifecycleValue(const LibraryFilters& filters, const QString& value);
    static LibraryFilters withLabelToggled(const LibraryFilters& filters, const QString& label);

Q_SIGNALS:
    void filtersChanged(const tolvik::LibraryFilters& filters);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tell(const LibraryFilters& next);

    bool _inSheet;
    LibraryFilters _filters;
    QStringList _suggestions;
    QLabel* _header = nullptr;
    AppInteraction* _reset = nullptr;
    RailSelect* _status = nullptr;
    RailSelect* _access = nullptr;
    RailSelect* _kind = nullptr;
    RailSelect* _lifecycle = nullptr;
    WrapRow* _labels = nullptr;
    QLabel* _noLabels = nullptr;
    QList<LibraryChip*> _chips;
};

} // namespace tolvik
