#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace irr {
class IrrlichtDevice;
namespace video {
class IVideoDriver;
}
} // namespace irr

namespace visualisation::engine {

enum class EngineDriver { OpenGL, Burnings, Null };

// KANDOR_3D_DRIVER: "opengl" (also when unset or unknown), "burnings" (the
// engine's software renderer) or "null" (draws nothing, needs no display).
EngineDriver engineDriverFromEnvironment();

// One engine device. It draws into a window of the caller (an X window id),
// or, with window 0, into one of its own; the null driver needs neither.
// The device leaves input to the window's toolkit, waits for no vertical
// retrace and never sleeps: the caller decides when a frame is drawn.
class EngineDevice {
public:
    static std::unique_ptr<EngineDevice> create(std::uintptr_t window, int width, int height, EngineDriver driver);
    ~EngineDevice();
    EngineDevice(const EngineDevice&) = delete;
    EngineDevice& operator=(const EngineDevice&) = delete;

    irr::IrrlichtDevice* device() const { return device_; }
    irr::video::IVideoDriver* driver() const;
    // The window has a new size: the driver's viewport follows.
    void resize(int width, int height);

private:
    EngineDevice(irr::IrrlichtDevice* device, std::vector<void*> foreignDisplays);

    irr::IrrlichtDevice* device_;
    // The X display connections the engine opened for a window of the
    // caller: it never closes them itself.
    std::vector<void*> foreignDisplays_;
};

} // namespace visualisation::engine
