#include "galleries/calls/device_picker_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "widgets/calls/device_picker.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/menu_surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kMicGlyph = 0xE118;
constexpr char32_t kVideoGlyph = 0xE1A5;

CallDeviceOption galleryOption(const char* id, const char* label)
{
    return CallDeviceOption{QString::fromLatin1(id), QString::fromUtf8(label), QString()};
}

DevicePickerModel microphoneModel(bool switching)
{
    DevicePickerModel model;
    model.title = QStringLiteral("Microphone");
    model.options = {galleryOption("mic-a", "MacBook Pro Microphone"), galleryOption("mic-b", "AirPods Pro"),
                     galleryOption("mic-c", "Studio Display Microphone")};
    model.selectedId = QStringLiteral("mic-a");
    model.switching = switching;
    model.volume = DeviceVolumeSlider{QStringLiteral("Microphone volume"), 80, {}, {}};
    model.switches = {DeviceMenuSwitch{QStringLiteral("Noise cancellation"), true, {}}};
    return model;
}

DevicePickerModel cameraModel()
{
    DevicePickerModel model;
    model.title = QStringLiteral("Camera");
    model.options = {galleryOption("cam-a", "FaceTime HD Camera"), galleryOption("cam-b", "Desk View Camera")};
    model.selectedId = QStringLiteral("cam-a");
    model.switches = {DeviceMenuSwitch{QStringLiteral("Blur background"), false, {}}};
    return model;
}

// The round dock control the picker sits beside (the dock's own control is drawn elsewhere).
class GalleryDockControl final : public QWidget
{
public:
    explicit GalleryDockControl(char32_t glyph) : _glyph(glyph) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens tokens = currentTokens();
        const QRectF box(rect());
        QPainterPath pill;
        // Square on the right, where the picker's half-pill joins it.
        pill.addRoundedRect(box, 22, 22);
        pill.addRect(box.adjusted(22, 0, 0, 0));
        pill.setFillRule(Qt::WindingFill);
        painter.fillPath(pill.simplified(), tokens.ink(InkStep::ink08));
        paintAppGlyph(painter, box, _glyph, 18, tokens.color(ColorRole::TextPrimary));
    }

private:
    char32_t _glyph;
};

class DevicePickerGallery final : public QWidget
{
public:
    explicit DevicePickerGallery(DevicePickerGalleryLook look) : _look(look)
    {
        setObjectName(QStringLiteral("devicePickerGallery"));
        resize(900, 520);
        const AppTokens tokens = currentTokens();
        const DevicePickerTone tone{tokens.ink(InkStep::ink05), tokens.color(ColorRole::TextPrimary),
                                    tokens.ink(InkStep::ink12)};
        auto* columns = new QHBoxLayout(this);
        columns->setContentsMargins(24, 24, 24, 24);
        columns->setSpacing(32);

        if (look == DevicePickerGalleryLook::camera) {
            auto* more = new QVBoxLayout();
            more->addWidget(galleryCaption(QStringLiteral("More: the camera row unfolded")));
            auto* row = new DeviceMenuRow(QStringLiteral("Camera"), kVideoGlyph, true, cameraModel());
            row->toggleExpanded();
            auto* surface = new MenuSurface(row);
            surface->setFixedWidth(288);
            more->addWidget(surface);
            more->addStretch();
            columns->addLayout(more);
        }

        auto* column = new QVBoxLayout();
        column->addWidget(galleryCaption(look == DevicePickerGalleryLook::camera      ? QStringLiteral("Camera picker")
                                         : look == DevicePickerGalleryLook::switching ? QStringLiteral("Switching device")
                                                                                      : QStringLiteral("Microphone picker")));
        column->addStretch();
        auto* dock = new QHBoxLayout();
        dock->addStretch();
        dock->setSpacing(1);
        dock->addWidget(new GalleryDockControl(look == DevicePickerGalleryLook::camera ? kVideoGlyph : kMicGlyph));
        _picker = new DevicePicker(look == DevicePickerGalleryLook::camera ? cameraModel() : microphoneModel(false), tone);
        _picker->setFixedHeight(44);
        if (look == DevicePickerGalleryLook::switching) {
            // Picked before the menu is drawn, so the one drawing shows the switch under way.
            _picker->pick(QStringLiteral("mic-b"));
            _picker->setModel(microphoneModel(true));
        }
        dock->addWidget(_picker);
        dock->addStretch();
        column->addLayout(dock);
        columns->addLayout(column, 1);
        // Last, so it stacks above the content.
        new OverlayHost(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        QPointer<DevicePicker> picker(_picker);
        QTimer::singleShot(0, picker, [picker] {
            if (!picker || picker->isOpen())
                return;
            picker->menu()->open(std::nullopt, false);
            // Drawn settled: the chevron's turn would be caught half-way.
            picker->trigger()->setOpen(true, false);
        });
    }

private:
    DevicePickerGalleryLook _look;
    DevicePicker* _picker = nullptr;
};

} // namespace

std::unique_ptr<QWidget> createDevicePickerGallery(DevicePickerGalleryLook look)
{
    return std::make_unique<DevicePickerGallery>(look);
}

} // namespace tolvik
