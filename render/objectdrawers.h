#pragma once
// The drawer of each kind of scene object, by the type id of its kind
// (core/objects/objectkinds.h), one render file each (object_<kind>.cpp).
// A drawer draws the object in its own normalised box; the renderer has set
// up its transform, blending and depth test, and bound its texture for a
// kind drawn textured. A new kind is one file and one entry in
// ObjectDrawers().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/objects/sceneobject.h"

namespace vox {

class ObjectRenderer;

// Geometry a drawer keeps on the graphics side between frames for one
// object (the drawer's own type).
class KeptObject {
public:
    virtual ~KeptObject() = default;
    // The context that held it is gone: drop its buffers without deleting them.
    virtual void Forget() {}
};

// What a drawer gets besides its object.
class ObjectDrawCall {
public:
    ObjectDrawCall(ObjectRenderer& renderer, const SceneObject& object) : renderer_(renderer), object_(object) {}

    bool textured = false;     // the object's texture is bound
    bool immediate = false;    // drawn by the plain definition, nothing kept
    std::size_t keptQuads = 0; // quadrilaterals the drawer sent from kept arrays

    // What the renderer keeps for this object (empty at first); it stays
    // while the object is drawn in every frame, and goes with its context.
    std::unique_ptr<KeptObject>& Kept();

private:
    ObjectRenderer& renderer_;
    const SceneObject& object_;
};

struct ObjectDrawer {
    std::int32_t type = 0;
    bool textured = false; // drawn with the object's texture bound, when it has one
    void (*draw)(const SceneObject& object, ObjectDrawCall& call) = nullptr;
};

// Every kind's drawer.
const std::vector<ObjectDrawer>& ObjectDrawers();
// The drawer of a type; nullptr for a type no kind has (not drawn).
const ObjectDrawer* FindObjectDrawer(std::int32_t type);

// The drawing routine of each kind, in the object's own normalised box.
void DrawSurface(const SceneObject& o, bool textured);
void DrawGridSlice(const SceneObject& o, bool textured);
void DrawTerrain(const SceneObject& o, bool textured);
void DrawSolid(const SceneObject& o); // box by box, in immediate mode
void DrawSolidObject(const SceneObject& o, ObjectDrawCall& call); // from kept arrays where it can
void DrawWellLog(const SceneObject& o);
void DrawTriSurface(const SceneObject& o);

} // namespace vox
