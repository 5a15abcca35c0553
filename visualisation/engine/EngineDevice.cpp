#include "visualisation/engine/EngineDevice.h"

#include <irrlicht/irrlicht.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The X display connections opened while a device is being made (main
// thread only; null when no device is being made). The engine opens one of
// its own for a window of the caller and never closes it, and only its
// OpenGL driver tells which one it is: the opening itself is the one sure
// witness.
std::vector<void*>* openedDisplays = nullptr;

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" Display* XOpenDisplay(const char* name) {
    static const auto open = next<Display* (*)(const char*)>("XOpenDisplay");
    Display* display = open(name);
    if (openedDisplays && display) openedDisplays->push_back(display);
    return display;
}

extern "C" int XCloseDisplay(Display* display) {
    static const auto close = next<int (*)(Display*)>("XCloseDisplay");
    if (openedDisplays)
        openedDisplays->erase(std::remove(openedDisplays->begin(), openedDisplays->end(), display),
                              openedDisplays->end());
    return close(display);
}

namespace visualisation::engine {

EngineDriver engineDriverFromEnvironment() {
    const char* value = std::getenv("KANDOR_3D_DRIVER");
    const std::string_view name = value ? value : "";
    if (name == "burnings") return EngineDriver::Burnings;
    if (name == "null") return EngineDriver::Null;
    return EngineDriver::OpenGL;
}

namespace {

irr::video::E_DRIVER_TYPE driverType(EngineDriver driver) {
    switch (driver) {
    case EngineDriver::Burnings: return irr::video::EDT_BURNINGSVIDEO;
    case EngineDriver::Null: return irr::video::EDT_NULL;
    default: return irr::video::EDT_OPENGL;
    }
}

} // namespace

std::unique_ptr<EngineDevice> EngineDevice::create(std::uintptr_t window, int width, int height, EngineDriver driver) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = driverType(driver);
    parameters.WindowSize = irr::core::dimension2du(width > 0 ? width : 1, height > 0 ? height : 1);
    parameters.Bits = 16;
    parameters.Stencilbuffer = true;
    parameters.AntiAlias = 6;
    parameters.Vsync = false;
    parameters.IgnoreInput = true;
    parameters.LoggingLevel = irr::ELL_ERROR;
    parameters.WindowId = driver == EngineDriver::Null ? nullptr : reinterpret_cast<void*>(window);
    std::vector<void*> opened;
    openedDisplays = &opened;
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    openedDisplays = nullptr;
    // With a window of its own the engine closes its connection itself.
    if (parameters.WindowId == nullptr) opened.clear();
    auto made = std::unique_ptr<EngineDevice>(new EngineDevice(device, std::move(opened)));
    if (!device || !device->getVideoDriver()) return nullptr;
    return made;
}

EngineDevice::EngineDevice(irr::IrrlichtDevice* device, std::vector<void*> foreignDisplays)
    : device_(device), foreignDisplays_(std::move(foreignDisplays)) {}

EngineDevice::~EngineDevice() {
    if (device_) device_->drop();
    for (void* display : foreignDisplays_) XCloseDisplay(static_cast<Display*>(display));
}

irr::video::IVideoDriver* EngineDevice::driver() const { return device_->getVideoDriver(); }

void EngineDevice::resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    auto* video = driver();
    video->OnResize(irr::core::dimension2du(width, height));
    video->setViewPort(irr::core::recti(0, 0, width, height));
}

} // namespace visualisation::engine
