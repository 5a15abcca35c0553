#pragma once
// A building with its caption under the orbit camera, lit as the viewer
// lights its scene: what the frame test compares and the screenshot shows.
// The camera's flight takes 250 ms of the tick count: the caller lets the
// time pass, draws a frame (which ends the flight), turns the camera and
// draws the frame it looks at.
#include <irrlicht/irrlicht.h>

#include <QImage>

#include <GL/gl.h>

#include "visualisation/engine/ObjectNodeBuilding.h"
#include "visualisation/engine/ObjectNodeCamera.h"

struct SampleScene {
    SampleScene(irr::IrrlichtDevice* device, int width, int height)
        : driver(device->getVideoDriver()), scene(device->getSceneManager()), camera(scene) {
        camera.setViewportSize(width, height);
        scene->setAmbientLight(irr::video::SColorf(98 / 255.f, 105 / 255.f, 116 / 255.f, 1));
        light = scene->addLightSceneNode();
        irr::video::SLight data;
        data.Type = irr::video::ELT_DIRECTIONAL;
        data.DiffuseColor = irr::video::SColorf(200 / 255.f, 200 / 255.f, 160 / 255.f, 128 / 255.f);
        data.AmbientColor = irr::video::SColorf(0, 0, 0, 0);
        data.SpecularColor = irr::video::SColorf(0, 0, 0, 0);
        light->setLightData(data);

        // An L-shaped block of four triangles on a 200 × 120 plan.
        const float plan[][2] = {{-100, -60}, {100, -60}, {100, 0}, {0, 0}, {0, 60}, {-100, 60}};
        std::vector<irr::video::S3DVertex> vertices;
        for (const auto& p : plan)
            vertices.push_back(irr::video::S3DVertex(p[0], 0, p[1], 0, 1, 0, irr::video::SColor(255, 255, 255, 255), 0, 0));
        const irr::u16 indices[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
        building = new ObjectNodeBuilding(scene->getRootSceneNode(), scene, 1);
        building->setCaption("Budynek A");
        building->setCaptionPlacement(1);
        building->setColors(irr::video::SColor(255, 120, 120, 120), irr::video::SColor(255, 200, 170, 120),
                            irr::video::SColor(255, 170, 60, 50));
        building->setLevelAndHeight(0, 40);
        building->setFootprint(vertices.data(), static_cast<int>(vertices.size()), indices, 12);
        building->buildGeometry();
        const auto box = building->getBoundingBox();
        building->setCaptionPosition(box.getCenter() + irr::core::vector3df(0, box.getExtent().Y / 2, 0));
        building->showCaption(true);
        building->drop(); // the scene owns it

        // The camera flies to the block, looking down on it; once it is
        // there (turn()), it swings a little to one side.
        camera.flyToBox(box, true);
    }

    void turn() { camera.orbit(camera.getViewportWidth() / 10.f, 0); }

    // Draws one frame; the picture of it, when asked for, is read before
    // the buffers swap.
    QImage renderFrame(bool picture = false) {
        camera.animate();
        light->setRotation(camera.getLightRotation());
        driver->beginScene(true, true, irr::video::SColor(255, 255, 255, 255));
        scene->drawAll();
        building->getCaptionNode()->draw();
        QImage image = picture ? screenshot() : QImage();
        driver->endScene();
        return image;
    }

    // The engine reads its screenshots from the front buffer, which Mesa
    // leaves empty for a window no one has shown: the frame is read from
    // the back buffer, the one it was drawn into.
    QImage screenshot() const {
        const auto size = driver->getScreenSize();
        QImage image(static_cast<int>(size.Width), static_cast<int>(size.Height), QImage::Format_RGBA8888);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored().convertToFormat(QImage::Format_RGB32);
    }

    irr::video::IVideoDriver* driver;
    irr::scene::ISceneManager* scene;
    ObjectNodeCamera camera;
    irr::scene::ILightSceneNode* light = nullptr;
    ObjectNodeBuilding* building = nullptr;
};
