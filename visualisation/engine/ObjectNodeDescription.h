#pragma once
// Engine side (C++17): includes the engine's scene headers.
#include <irrlicht/irrlicht.h>

#include <optional>
#include <string>

// A one-line caption drawn in 2D over the 3D view: the text is rendered
// into a texture only when it changes, and every frame draws that texture.
class ObjectNodeDescription {
public:
    ObjectNodeDescription(irr::scene::ISceneManager* manager, irr::u32 id);
    ~ObjectNodeDescription();
    ObjectNodeDescription(const ObjectNodeDescription&) = delete;
    ObjectNodeDescription& operator=(const ObjectNodeDescription&) = delete;

    // UTF-8; null leaves no text.
    void setText(const char* text);
    const char* getText() const { return text_ ? text_->c_str() : nullptr; }
    void setPosition(const irr::core::vector3df& anchor) { anchor_ = anchor; }
    const irr::core::vector3df& getPosition() const { return anchor_; }
    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }

    // Centred on the anchor's screen point.
    void draw();
    // Top-left corner at a screen point.
    void drawAt(const irr::core::position2di& point);
    irr::core::dimension2df getSize() const;
    irr::video::ITexture* getTexture() const { return texture_; }

private:
    void renderTexture();
    bool drawable() const;

    irr::scene::ISceneManager* manager_;
    irr::video::IVideoDriver* driver_;
    irr::scene::ISceneCollisionManager* collisions_;
    irr::scene::ICameraSceneNode* camera_;
    irr::u32 id_;
    std::optional<std::string> text_;
    irr::video::ITexture* texture_ = nullptr;
    irr::core::recti rectangle_;
    irr::core::vector3df anchor_;
    bool visible_ = false;
};
