/*
 * Builds the do-nothing base layer as a plain scene node.
 */
#include "visualisation/engine/ObjectNodeDesigner.h"

ObjectNodeDesigner::ObjectNodeDesigner(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id)
    : irr::scene::ISceneNode(parent, manager, id) {}
