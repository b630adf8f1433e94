#include "dispatch/frame_delivery.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A compositor sends no "done" for a window that it does not show, and Qt's plugin
// delivers no update request while one is outstanding: the wait is bounded.
constexpr int kLongestWaitMs = 250;

// Ends the loop at the window's update request, which it takes: the window is about to
// be hidden, and a repaint would send a new frame and ask for a new callback.
class UpdateRequestWatch : public QObject {
public:
    explicit UpdateRequestWatch(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) return false;
        loop_.quit();
        return true;
    }

private:
    QEventLoop& loop_;
};

}  // namespace

void awaitFrameDelivery(QWidget* window) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    const QPointer<QWindow> handle = window->windowHandle();
    if (!window->isVisible() || handle == nullptr || handle->handle() == nullptr) return;
    QEventLoop loop;
    UpdateRequestWatch watch(loop);
    handle->installEventFilter(&watch);
    QTimer::singleShot(kLongestWaitMs, &loop, &QEventLoop::quit);
    handle->requestUpdate();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!handle) return;
    handle->removeEventFilter(&watch);
    // The frame thread delivers the update request with the window's frame lock still
    // held; the plugin takes that lock for a new request, which therefore returns only
    // once the thread has let go of the window and it may be deleted. (After a wait that
    // ended at its bound, the request is still pending and this does nothing.)
    handle->requestUpdate();
}
