#include "services/calls/media/gst/gst_stopped.h"

#include <gst/gst.h>

namespace tolvik {

void stopWhatIsLeftRunning(GstBin* bin)
{
    GstIterator* it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* child = static_cast<GstElement*>(g_value_get_object(&item));
            if (GST_STATE(child) != GST_STATE_NULL)
                gst_element_set_state(child, GST_STATE_NULL);
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

} // namespace tolvik
