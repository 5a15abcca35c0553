#pragma once
#include <irrlicht/irrlicht.h>

#include <memory>
#include <vector>

#include "tests/support/QtTestApplication.h"
#include "visualisation/engine/EngineDevice.h"

// The engine's null device: a scene manager and a driver that draws nothing
// and needs no display. Captions render their pictures with Qt, offscreen.
struct NullEngine {
    NullEngine() {
        TestApplication();
        engine = visualisation::engine::EngineDevice::create(0, 640, 480, visualisation::engine::EngineDriver::Null);
        scene = engine->device()->getSceneManager();
        driver = engine->driver();
    }
    std::unique_ptr<visualisation::engine::EngineDevice> engine;
    irr::scene::ISceneManager* scene = nullptr;
    irr::video::IVideoDriver* driver = nullptr;
};

// A plan in the XZ plane: points (x, z) and three indices a triangle.
struct Plan {
    std::vector<irr::video::S3DVertex> vertices;
    std::vector<irr::u16> indices;

    irr::u16 point(float x, float z) {
        vertices.push_back(irr::video::S3DVertex(x, 0, z, 0, 1, 0, irr::video::SColor(255, 10, 20, 30), x, z));
        return static_cast<irr::u16>(vertices.size() - 1);
    }
    void triangle(irr::u16 a, irr::u16 b, irr::u16 c) { indices.insert(indices.end(), {a, b, c}); }
};
