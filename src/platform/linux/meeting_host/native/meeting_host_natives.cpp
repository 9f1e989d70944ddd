#include "platform/linux/meeting_host/native/meeting_host_natives.h"

#include "platform/linux/meeting_host/native/pulse_stream_watch.h"
#include "platform/linux/meeting_host/native/x11_window_titles.h"

#include <QGuiApplication>
#include <QPointer>

namespace tolvik {

MeetingHostNativesMaker meetingHostNativesMaker(SoundServerRecorderMaker recorder)
{
    return [recorder = std::move(recorder)] {
        MeetingHostNatives natives;
        auto watch = std::make_unique<PulseStreamWatch>();
        if (recorder)
            natives.recorder = recorder([watch = QPointer<PulseStreamWatch>(watch.get())] { return watch && watch->serverUp(); });
        natives.streams = std::move(watch);
        // Titles of other apps' windows are there to read on X11 only.
        if (QGuiApplication::platformName() == u"xcb") {
            if (std::shared_ptr<X11WindowTitles> titles = X11WindowTitles::open())
                natives.windowTitles = [titles](qint64 pid) { return titles->titlesOf(pid); };
        }
        return natives;
    };
}

} // namespace tolvik
