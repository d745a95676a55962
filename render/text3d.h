#pragma once
// Text drawn as filled, extruded outline glyphs in the current coordinate
// system. The font is the Song/Ming-style CJK font "AR PL UMing CN", or
// "WenQuanYi Micro Hei" where it is missing, found with fontconfig.
//
// Glyph geometry: the em square is one unit high, the baseline lies on y = 0,
// the front face on z = 0 facing +Z, the back face on z = -0.01 facing -Z,
// joined by a side wall; normals are set for lighting. Each glyph advances
// the pen along +X by its advance width. Glyphs are built once per process
// and kept on the CPU, so they serve every OpenGL context.
#include <functional>
#include <string>

namespace vox {

// Texts longer than this draw their first kMaxText3DGlyphs characters.
constexpr int kMaxText3DGlyphs = 128;

// Draws utf8Text at (x, y, z), scaled by size on all axes, rotated by rotZ
// degrees about Z, then rotY about Y, then rotX about X, in the colour
// (r, g, b) (0..1). The colour stays current afterwards; the matrix and the
// client vertex-array state are restored. Returns the number of glyphs drawn
// (one per character).
int DrawText3D(float x, float y, float z, const std::string& utf8Text, float size, float rotX, float rotY,
               float rotZ, float r, float g, float b);

// The number of glyphs DrawText3D draws for a text, and the text's advance
// width in em (units of the glyphs' own coordinates) in *width.
int LayoutText3D(const std::string& utf8Text, float* width = nullptr);

// Loads the text font (on); nothing to undo (off).
void SelectTextFont(bool on);

// The font file in use, empty when no font could be found (texts then
// draw nothing).
std::string Text3DFontFile();

// Every DrawText3D call, for tests that check which texts a drawing step
// writes. Install with SetText3DObserver; an empty function removes it.
struct Text3DCall {
    float x, y, z;
    std::string text;
    float size, rotX, rotY, rotZ;
    float r, g, b;
    int glyphs;
};
void SetText3DObserver(std::function<void(const Text3DCall&)> observer);

} // namespace vox
