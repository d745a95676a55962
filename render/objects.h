#pragma once
// The scene objects in the picture: each inside its own transform
// (translate, scale, turn about X, Y, Z), in the order of ObjectDrawOrder:
// surfaces, GRID slices, the terrain, 3D solids and well logs.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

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
    // Textures and kept solids belong to the context: forget them when it
    // is replaced.
    void Invalidate();
    // Releases the textures and kept solids (the context must be current).
    void Release();
    // Solids drawn box by box in immediate mode (the plain definition, the
    // reference) instead of from kept arrays.
    void SetImmediate(bool on) { immediate_ = on; }
    // Quadrilaterals the last frame sent for kept solids.
    std::size_t solidQuadsSent() const { return solidQuadsSent_; }

    struct KeptSolid;

private:
    struct Textures {
        std::array<unsigned, 3> names{}; // nearest, linear, mipmapped
        bool ok = false;
    };
    std::map<std::string, Textures> textures_; // by bitmap path
    // Kept solids by object, with what they were built from; those not drawn
    // in a frame are dropped at its end.
    std::map<const SceneObject*, std::unique_ptr<KeptSolid>> solids_;
    std::vector<const SceneObject*> drawnSolids_; // in the frame being drawn
    bool immediate_ = false;
    std::size_t solidQuadsSent_ = 0;

    // Draws a solid from kept arrays; false when it must go box by box.
    bool DrawKeptSolid(const SceneObject& object);

    // Binds the object's texture; false when it has none or it cannot be loaded.
    bool BindTexture(const SceneObject& object);
};

// The drawing routine of each type, in the object's own normalised box.
void DrawSurface(const SceneObject& o, bool textured);
void DrawGridSlice(const SceneObject& o, bool textured);
void DrawTerrain(const SceneObject& o, bool textured);
void DrawSolid(const SceneObject& o);
void DrawWellLog(const SceneObject& o);
void DrawTriSurface(const SceneObject& o);

// Colour of a value on an object's scale (SceneObject::ValueColor). rgb 0..1.
void ObjectColor(const SceneObject& o, double v, float rgb[3]);

} // namespace vox
