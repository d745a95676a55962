/*
 * Turns a GOCAD TSurf file into a triangulated surface object, optionally coloured by one named
 * vertex property. The file is parsed into a TSurfData, the property name is resolved to a column,
 * and the box and colour range are gathered from the vertices that triangles use. The result is
 * built in a copy that replaces the caller's object at the end.
 */
#include "core/objects/trisurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/formats/tsurffile.h"
#include "core/objects/objectfiles.h"

namespace vox {

int ReadTriSurface(SceneObject& out, const std::string& path, const std::string& property)
{
    TSurfData d;
    if (Result r = ReadTSurfFile(path, d); !r)
        return FailObject(out, r.code, r.message);
    int prop = -1;
    if (!property.empty()) {
        for (std::size_t k = 0; k < d.propertyNames.size(); ++k)
            if (d.propertyNames[k] == property)
                prop = int(k);
        if (prop < 0)
            return FailObject(out, -6, "TSurf文件中没有属性" + property + "！");
    }
    const std::size_t n = d.VertexCount();
    SceneObject o = out;
    try {
        o.messageText.clear();
        o.type = kObjectTriSurface;
        o.orientation = 1;
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
            lo[k] = std::numeric_limits<double>::infinity(), hi[k] = -lo[k];
        // Only vertices that a triangle uses span the box.
        std::vector<bool> used(n, false);
        // The indices are used unchecked, so each must be below n.
        for (std::uint32_t v : d.triangles)
            used[v] = true;
        for (std::size_t v = 0; v < n; ++v)
            if (used[v])
                for (int k = 0; k < 3; ++k)
                    lo[k] = std::min(lo[k], d.xyz[3 * v + std::size_t(k)]), hi[k] = std::max(hi[k], d.xyz[3 * v + std::size_t(k)]);
        o.xMin = lo[0], o.xMax = hi[0], o.yMin = lo[1], o.yMax = hi[1], o.zMin = lo[2], o.zMax = hi[2];
        // Heights give the colour range unless a property replaces it below.
        o.colorMin = lo[2], o.colorMax = hi[2];
        // The copy may still hold the overlay and property name of its former content.
        o.overlayValues.clear();
        o.propertyName.clear();
        if (prop >= 0) {
            const std::size_t np = d.propertyNames.size();
            o.overlayValues.resize(n);
            double pLo = std::numeric_limits<double>::infinity(), pHi = -pLo;
            for (std::size_t v = 0; v < n; ++v) {
                // Properties lie vertex by vertex: with np = 3 and prop = 1, vertex 2 reads
                // element 7.
                const double p = d.properties[v * np + std::size_t(prop)];
                o.overlayValues[v] = std::isnan(p) ? kObjectGap : p;
                if (!std::isnan(p) && used[v])
                    pLo = std::min(pLo, p), pHi = std::max(pHi, p);
            }
            // Still infinity against minus infinity when no used vertex has a value, which this
            // test catches.
            if (!(pLo <= pHi))
                return FailObject(out, -3, "属性" + property + "没有数值！");
            o.colorMin = pLo, o.colorMax = pHi;
            o.propertyName = property;
        }
        // Moved only now, because the box above was computed from d.xyz.
        o.nodeValues = std::move(d.xyz);
        o.triangles = std::move(d.triangles);
        o.partStarts = std::move(d.partStarts);
        o.baseColor = d.hasColor ? Rgb{d.color[0], d.color[1], d.color[2]} : Rgb{0, 0, 255};
        o.countX = int(n);
        o.nCol = o.nRow = 0;
        o.dx = o.dy = o.dz = 0;
        o.colorScale.SetDefault();
        o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
    } catch (const std::bad_alloc&) {
        return FailObject(out, -4, kObjectNoMemory);
    }
    out = std::move(o);
    return int(out.triangles.size() / 3);
}

} // namespace vox
