#include "visualisation/engine/EngineWidget.h"

#include <QGuiApplication>
#include <QResizeEvent>

#include <xcb/xcb.h>

namespace visualisation::engine {

namespace {

// Qt's connection to the X server buffers its requests: the window must
// exist on the server before the engine's own connection looks at it.
void flushWindowSystem() {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        if (auto* connection = x11->connection()) xcb_flush(connection);
}

} // namespace

EngineWidget::EngineWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

EngineWidget::~EngineWidget() = default;

bool EngineWidget::createDevice() { return createDevice(engineDriverFromEnvironment()); }

bool EngineWidget::createDevice(EngineDriver driver) {
    device_.reset();
    std::uintptr_t window = 0;
    if (!windowFor(driver, window)) return false;
    device_ = EngineDevice::create(window, width(), height(), driver);
    return device_ != nullptr;
}

bool EngineWidget::windowFor(EngineDriver driver, std::uintptr_t& window) {
    window = 0;
    if (driver == EngineDriver::Null) return true;
    // Without an X window (the offscreen platform) there is nothing to draw
    // into.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    window = static_cast<std::uintptr_t>(winId());
    flushWindowSystem();
    return true;
}

void EngineWidget::closeDevice() { device_.reset(); }

void EngineWidget::paintEvent(QPaintEvent*) { emit frameRequested(); }

void EngineWidget::resizeEvent(QResizeEvent* event) {
    if (device_) device_->resize(event->size().width(), event->size().height());
    emit resized(event->size().width(), event->size().height());
}

} // namespace visualisation::engine
