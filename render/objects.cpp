/*
 * Draws a document's objects in the order ObjectDrawOrder gives, setting transform, blending and
 * texture before passing each one to the drawer of its type. Textures are cached by file path and
 * kept geometry by object address. Drawers reach their kept geometry through ObjectDrawCall::Kept,
 * which also marks the object as drawn; after the last object, entries without that mark are
 * erased.
 */
#include "render/objects.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "core/base/filebytes.h"
#include "core/formats/texture.h"
#include "core/objects/objectlist.h"

namespace vox {

ObjectRenderer::ObjectRenderer() = default;
ObjectRenderer::~ObjectRenderer() = default;

std::unique_ptr<KeptObject>& ObjectDrawCall::Kept() { return renderer_.KeptFor(object_); }

std::unique_ptr<KeptObject>& ObjectRenderer::KeptFor(const SceneObject& o)
{
    // The mark spares this entry from the sweep at the end of the frame. A drawer that does not
    // ask for its entry, as a solid drawn in immediate mode, loses it there.
    if (std::find(drawnKept_.begin(), drawnKept_.end(), &o) == drawnKept_.end())
        drawnKept_.push_back(&o);
    // Creates an empty entry on first use for the drawer to fill. The key is an address, so the
    // drawer has to check that the contents still fit the object, as KeptSolid::Matches does.
    return kept_[&o];
}

void ObjectRenderer::Invalidate()
{
    textures_.clear();
    // Forget has to run before the clear, so that the kept objects drop their buffer names before
    // they are destroyed.
    for (auto& [object, kept] : kept_)
        if (kept)
            kept->Forget();
    kept_.clear();
}

// Unlike Invalidate, this deletes the textures through GL, so the context that owns them must be
// current.
void ObjectRenderer::Release()
{
    for (auto& [path, t] : textures_)
        if (t.ok)
            glDeleteTextures(3, t.names.data());
    textures_.clear();
    kept_.clear();
}

bool ObjectRenderer::BindTexture(const ObjectCommon& o)
{
    if (!o.textureOn || o.texturePath.empty())
        return false;
    auto it = textures_.find(o.texturePath);
    if (it == textures_.end()) {
        // An entry is stored whether or not the file loads, so a bad file is not read again each
        // frame. A changed file is picked up only after Invalidate or Release.
        Textures t;
        std::string bytes;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        if (ReadFileBytes(o.texturePath, bytes) == 0 &&
            DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, width, height, rgb) &&
            width > 0 && height > 0) {
            glGenTextures(3, t.names.data());
            // Rows are read as width * 3 bytes without padding. At GL's default alignment of 4, a
            // width of 3 would step 12 bytes a row instead of 9.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (int choice = 0; choice < 3; ++choice) {
                glBindTexture(GL_TEXTURE_2D, t.names[std::size_t(choice)]);
                const GLint filter = choice == 0 ? GL_NEAREST : GL_LINEAR;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                if (choice < 2) {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
                } else {
                    // Mipmaps serve minification only, so the magnifying filter stays GL_LINEAR.
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
                    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
                }
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            t.ok = true;
        }
        it = textures_.emplace(o.texturePath, t).first;
    }
    if (!it->second.ok)
        return false;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, it->second.names[std::size_t(std::clamp(o.textureChoice, 0, 2))]);
    // Modulating multiplies the texture by the vertex colour, so the value colours still show
    // through it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return true;
}

void ObjectRenderer::Draw(const SceneObject& o)
{
    glPushMatrix();
    // GL applies these to a vertex in reverse: rotation about Z, Y, then X, then scale, then
    // translation. The scale therefore acts along the axes outside the rotation.
    glTranslated(o.translateX, o.translateY, o.translateZ);
    glScaled(o.scaleX, o.scaleY, o.scaleZ);
    glRotated(o.rotateX, 1, 0, 0);
    glRotated(o.rotateY, 0, 1, 0);
    glRotated(o.rotateZ, 0, 0, 1);
    if (o.transparent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glEnable(GL_DEPTH_TEST);
    if (const ObjectDrawer* drawer = FindObjectDrawer(o.type)) {
        ObjectDrawCall call(*this, o);
        call.immediate = immediate_;
        // A kind that takes no texture does not load one, and a failed load makes the drawer take
        // its untextured path.
        call.textured = drawer->textured && BindTexture(o);
        drawer->draw(o, call);
        if (call.textured) {
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        solidQuadsSent_ += call.keptQuads;
    }
    glDisable(GL_BLEND);
    glPopMatrix();
}

void ObjectRenderer::Draw(const CVoxDoc& doc)
{
    const auto order = ObjectDrawOrder(doc);
    solidQuadsSent_ = 0;
    // Must be emptied before drawing, or objects from the last frame would still count as drawn
    // and keep their geometry.
    drawnKept_.clear();
    // An empty order still goes on to the sweep below, which then frees all kept geometry.
    if (!order.empty()) {
        glPushMatrix();
        for (const SceneObject* o : order)
            Draw(*o);
        glPopMatrix();
    }
    // Objects no longer drawn give their kept geometry back.
    for (auto it = kept_.begin(); it != kept_.end();)
        it = std::find(drawnKept_.begin(), drawnKept_.end(), it->first) == drawnKept_.end() ? kept_.erase(it)
                                                                                             : std::next(it);
}

} // namespace vox
