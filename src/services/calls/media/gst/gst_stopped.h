#pragma once

// GStreamer's own spelling, so this header needs no GStreamer headers.
typedef struct _GstBin GstBin;

namespace tolvik {

// Stops whatever inside a stopped bin is not stopped yet. webrtcbin's own threads may add or start
// elements of theirs (a transport, a track's clock sync, as a description lands) while the bin
// stops, and those keep the state they were given then; disposed so, GStreamer complains. The
// bin's threads are gone once it is stopped, so nothing is started after this.
void stopWhatIsLeftRunning(GstBin* bin);

} // namespace tolvik
