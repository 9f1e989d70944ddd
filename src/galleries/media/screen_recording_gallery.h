#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class HostChannels;
class StateContainer;

// The recording pill in each phase ("pills"), the capture engine card over a host that reports
// storage in use ("capture_card"), the country picker's sheet searched ("country_sheet"), and the
// choice of screen before a recording on two screens ("display_picker").
class ScreenRecordingGallery : public QWidget
{
public:
    enum class Shows { pills, captureCard, countrySheet, displayPicker };
    explicit ScreenRecordingGallery(Shows shows, QWidget* parent = nullptr);
    ~ScreenRecordingGallery() override;

private:
    std::unique_ptr<HostChannels> _host;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
