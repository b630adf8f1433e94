#pragma once

class QWidget;

// Before a shown top-level window is hidden on Wayland: waits, in an event loop that
// takes no user input, until the frame that the window last drew has been delivered, for
// at most a quarter of a second. Elsewhere, and for a window that is not shown, it
// returns at once.
//
// Qt 6.4's Wayland plugin takes each frame callback on a thread of its own, whose
// listener destroys the callback, then clears the window's pointer to it and takes the
// window's frame lock; hiding the window destroys the callback too, and deleting it
// frees that lock, with neither holding any lock that the listener takes. A window
// hidden as the compositor's "done" comes has its callback destroyed twice (an assertion
// in libwayland), or is deleted under the listener ("QMutex: destroying locked mutex",
// then a crash). The plugin delivers a window's update request only once no frame
// callback of it is outstanding, and takes the frame lock for each new request: a window
// hidden after both has nothing left for the listener to race.
void awaitFrameDelivery(QWidget* window);
