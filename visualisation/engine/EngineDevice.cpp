#include "visualisation/engine/EngineDevice.h"

#include <irrlicht/irrlicht.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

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
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    if (!device) return nullptr;
    if (!device->getVideoDriver()) {
        device->drop();
        return nullptr;
    }
    void* display = nullptr;
    if (window != 0 && driver != EngineDriver::Null)
        display = device->getVideoDriver()->getExposedVideoData().OpenGLLinux.X11Display;
    return std::unique_ptr<EngineDevice>(new EngineDevice(device, display));
}

EngineDevice::EngineDevice(irr::IrrlichtDevice* device, void* foreignDisplay)
    : device_(device), foreignDisplay_(foreignDisplay) {}

EngineDevice::~EngineDevice() {
    device_->drop();
    if (foreignDisplay_) XCloseDisplay(static_cast<Display*>(foreignDisplay_));
}

irr::video::IVideoDriver* EngineDevice::driver() const { return device_->getVideoDriver(); }

void EngineDevice::resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    auto* video = driver();
    video->OnResize(irr::core::dimension2du(width, height));
    video->setViewPort(irr::core::recti(0, 0, width, height));
}

} // namespace visualisation::engine
