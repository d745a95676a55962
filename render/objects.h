#pragma once
// The scene objects in the picture: each inside its own transform
// (translate, scale, turn about X, Y, Z), blended when transparent, in the
// order of ObjectDrawOrder, drawn by its kind's drawer (objectdrawers.h)
// with its texture bound for a kind drawn textured.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "render/objectdrawers.h"

namespace vox {

class ObjectRenderer {
public:
    ObjectRenderer();
    ~ObjectRenderer();
    ObjectRenderer(const ObjectRenderer&) = delete;
    ObjectRenderer& operator=(const ObjectRenderer&) = delete;

    // Draws every object of the document and the terrain.
    void Draw(const CVoxDoc& doc);
    // One object inside its transform.
    void Draw(const SceneObject& object);
    // Textures and kept geometry belong to the context: forget them when it
    // is replaced.
    void Invalidate();
    // Releases the textures and kept geometry (the context must be current).
    void Release();
    // Solids drawn box by box in immediate mode (the plain definition, the
    // reference) instead of from kept arrays.
    void SetImmediate(bool on) { immediate_ = on; }
    // Quadrilaterals the last frame sent for kept solids.
    std::size_t solidQuadsSent() const { return solidQuadsSent_; }

private:
    friend class ObjectDrawCall;
    struct Textures {
        std::array<unsigned, 3> names{}; // nearest, linear, mipmapped
        bool ok = false;
    };
    std::map<std::string, Textures> textures_; // by bitmap path
    // Kept geometry by object (each drawer's own, with what it was built
    // from); what no object asked for in a frame is dropped at its end.
    std::map<const SceneObject*, std::unique_ptr<KeptObject>> kept_;
    std::vector<const SceneObject*> drawnKept_; // in the frame being drawn
    bool immediate_ = false;
    std::size_t solidQuadsSent_ = 0;

    std::unique_ptr<KeptObject>& KeptFor(const SceneObject& object);

    // Binds the object's texture; false when it has none or it cannot be loaded.
    bool BindTexture(const ObjectCommon& object);
};

} // namespace vox
