// A 2D grid read through GDAL as the object commands read it: "添加Surfer
// GRID曲面" (ReadSurfaceGrid, then AddObject), the overlay of the object
// dialog (LoadOverlayRaster on a surface of 3 x 2 nodes) and "叠加地形"
// (LayTerrain on the filled volume).
#include "core/formats/gdalraster.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectlist.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    SceneObject fitted = fuzz::SurfaceFixture();
    const std::string fresh = fuzz::Snapshot(fitted);
    if (LoadOverlayRaster(fitted, file.path()) < 0) {
        fuzz::Require(!fitted.messageText.empty(), "a refused overlay gave no message");
        fitted.messageText.clear();
        fuzz::Require(fuzz::Snapshot(fitted) == fresh, "a refused overlay changed the surface");
    } else {
        fuzz::CheckObject(fitted);
    }

    SceneObject surface;
    const int read = fuzz::ReadIntoNewObject(surface, [&](SceneObject& o) { return ReadSurfaceGrid(o, run.file.path()); },
                                             "a refused raster gave no message", "a refused raster filled the object");
    if (read >= 0) {
        fuzz::CheckObject(surface);
        fuzz::Require(read == surface.nCol * surface.nRow && surface.nCol >= 2 && surface.nRow >= 2,
                      "a read raster's count differs from its nodes");
        fuzz::Require(std::int64_t(read) <= kMaxRasterNodes, "a raster larger than the limit was read");
        ViewState view;
        AddObject(doc, view, std::move(surface));
        fuzz::CheckDocument(doc);
        fuzz::FillDocument(doc);
    }
    const int laid = LayTerrain(doc, file.path());
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    if (laid != 0) {
        fuzz::Require(!ui.messages.empty(), "a refused terrain gave no message");
        fuzz::Require(run.Unchanged(), "a refused terrain changed the document");
    }
    return 0;
}
