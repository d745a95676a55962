#pragma once
// GOCAD TSurf files (ASCII): one or more "GOCAD TSurf" objects, each with a
// HEADER (name, *solid*color), an optional coordinate system (ZPOSITIVE
// Depth turns Z over), PROPERTIES and NO_DATA_VALUES, and TFACE parts of
// VRTX / PVRTX / ATOM / PATOM vertices and TRGL triangles. Vertex numbers
// are the file's own and may have gaps; a triangle naming a vertex that is
// not there refuses the file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace vox {

struct TSurfData {
    std::string name;                    // the first object's HEADER name
    bool hasColor = false;
    std::array<std::uint8_t, 3> color{}; // *solid*color
    std::vector<double> xyz;             // X east, Y north, Z up: 3 per vertex
    std::vector<std::uint32_t> triangles; // three vertex indices each
    std::vector<std::uint32_t> partStarts; // the first triangle of each TFACE
    std::vector<std::string> propertyNames;
    std::vector<double> properties;      // propertyNames.size() per vertex; NaN where none

    std::size_t VertexCount() const { return xyz.size() / 3; }
};

Result ReadTSurfFile(const std::string& path, TSurfData& data);
Result ParseTSurf(std::string_view bytes, TSurfData& data);

// "GOCAD TSurf" at the start: 100; otherwise 0.
int IdentifyTSurf(const unsigned char* head, std::size_t n, std::size_t size);

} // namespace vox
