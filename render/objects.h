#pragma once
// The scene objects in the picture: each inside its own transform
// (translate, scale, turn about X, Y, Z), in the order of ObjectDrawOrder:
// surfaces, GRID slices, the terrain, 3D solids and well logs.
#include <array>
#include <map>
#include <string>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

class ObjectRenderer {
public:
    ObjectRenderer() = default;
    ~ObjectRenderer();
    ObjectRenderer(const ObjectRenderer&) = delete;
    ObjectRenderer& operator=(const ObjectRenderer&) = delete;

    // Draws every object of the document and the terrain.
    void Draw(const CVoxDoc& doc);
    // One object inside its transform.
    void Draw(const SceneObject& object);
    // Textures belong to the context: forget them when it is replaced.
    void Invalidate() { textures_.clear(); }
    // Releases the textures (the context must be current).
    void Release();

private:
    struct Textures {
        std::array<unsigned, 3> names{}; // nearest, linear, mipmapped
        bool ok = false;
    };
    std::map<std::string, Textures> textures_; // by bitmap path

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

// Colour of a value on an object's scale: below the range black, above it
// the last entry's colour (the scale gives no class there). rgb 0..1.
void ObjectColor(const SceneObject& o, double v, float rgb[3]);

} // namespace vox
