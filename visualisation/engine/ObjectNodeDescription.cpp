/*
 * Keeps a caption's text and its texture in step: setText stores the text and calls renderTexture,
 * which draws it into a Qt image and copies the pixels into an engine texture named from the id.
 * draw projects the anchor through the camera that was active at construction and centres the
 * image there. drawAt places the image's top-left corner instead, and drawable() gates both.
 */
#include "visualisation/engine/ObjectNodeDescription.h"

#include <cstdio>

#include "visualisation/engine/CaptionImage.h"

ObjectNodeDescription::ObjectNodeDescription(irr::scene::ISceneManager* manager, irr::u32 id)
    : manager_(manager),
      driver_(manager->getVideoDriver()),
      collisions_(manager->getSceneCollisionManager()),
      camera_(manager->getActiveCamera()),
      id_(id),
      rectangle_(0, 0, 0, 0) {}

ObjectNodeDescription::~ObjectNodeDescription() {
    // The driver holds the texture, so it is removed there rather than dropped here.
    if (texture_) driver_->removeTexture(texture_);
}

void ObjectNodeDescription::setText(const char* text) {
    text_.reset();
    if (text) text_ = text;
    renderTexture();
}

void ObjectNodeDescription::renderTexture() {
    // Null or empty text frees the texture; rectangle_ keeps the last size, but drawable() is then
    // false.
    if (!text_ || text_->empty()) {
        if (texture_) driver_->removeTexture(texture_);
        texture_ = nullptr;
        return;
    }
    const QImage image = visualisation::engine::renderCaptionImage(QString::fromStdString(*text_));
    // Only LowerRightCorner is read, as the image's width and height, by draw, drawAt and getSize.
    rectangle_ = irr::core::recti(1, 1, image.width(), image.height());

    // The new texture before the old one goes: every caption of one id has
    // the same name.
    char name[32];
    std::snprintf(name, sizeof name, "Desc%u", id_);
    irr::video::ITexture* made =
        driver_->addTexture(irr::core::dimension2du(image.width(), image.height()), name, irr::video::ECF_A8R8G8B8);
    if (texture_) driver_->removeTexture(texture_);
    texture_ = made;
    if (!texture_) return;

    // A driver that draws nothing (the null driver) gives a texture that
    // cannot be locked: it is left as it is.
    void* texels = texture_->lock();
    if (!texels) return;
    const auto size = texture_->getSize();
    visualisation::engine::copyCaptionPixels(image, texture_->getColorFormat(), texels, texture_->getPitch(),
                                             size.Width, size.Height);
    texture_->unlock();
}

bool ObjectNodeDescription::drawable() const { return visible_ && text_ && !text_->empty() && texture_; }

void ObjectNodeDescription::draw() {
    if (!drawable()) return;
    irr::core::position2di p = collisions_->getScreenCoordinatesFrom3DPosition(anchor_, camera_);
    // Centring subtracts half of each side: a 120 × 20 caption projected at (400, 300) is drawn
    // from (340, 290).
    p.X -= rectangle_.LowerRightCorner.X / 2;
    p.Y -= rectangle_.LowerRightCorner.Y / 2;
    drawAt(p);
}

void ObjectNodeDescription::drawAt(const irr::core::position2di& point) {
    if (!drawable()) return;
    // The source rectangle is the whole image, white leaves its colours as they are, and the final
    // true draws with the texture's alpha.
    driver_->draw2DImage(texture_, point,
                         irr::core::recti(0, 0, rectangle_.LowerRightCorner.X, rectangle_.LowerRightCorner.Y), nullptr,
                         irr::video::SColor(255, 255, 255, 255), true);
}

irr::core::dimension2df ObjectNodeDescription::getSize() const {
    return {static_cast<irr::f32>(rectangle_.LowerRightCorner.X), static_cast<irr::f32>(rectangle_.LowerRightCorner.Y)};
}
