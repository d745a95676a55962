#pragma once
// The "导入图形" menu and "叠加地形": adding Surfer GRID surfaces and slices,
// 3D solids and well logs to the scene, laying the terrain on the volume,
// and the object dialog "调整图元" over the view's control column.
#include "core/formats/registry.h"
#include <QPointer>
#include <functional>

#include "app/controllers/context.h"

class QWidget;
class CObjectAdjustDlg;

namespace vox::app {

class ObjectController {
public:
    // panel: the view's control column, which the object dialog covers.
    ObjectController(ControllerContext context, std::function<QWidget*()> panel);
    ~ObjectController();

    CommandHandlers Handlers();

    void OnAddGridSurface(); // 32802
    void OnAddGridSlice();   // 32807
    void OnOverlayTerrain(); // 32805
    void OnAdd3DObject();    // 32806
    void OnLoadWellLog();    // 32808
    void OnAdjustObjects();  // 32803: opens the dialog, or closes it when open

    // Brings the dialog's list in line with the document after any command.
    void Sync();
    CObjectAdjustDlg* dialog() const;

    // "添加3D 图元". The surface, slice, terrain and well commands list the
    // registry's types (SurfaceFilter, SurfaceGridFilter, WellFilter).
    // Its text as the program has always had it (the 2D grid types do not apply to a solid).
    static constexpr const char* kGridFilter = "Surfer网格化文件(*.grd)|*.grd|ALL Files(*.*)|*.*||";

private:
    ControllerContext c_;
    std::function<QWidget*()> panel_;
    QPointer<CObjectAdjustDlg> dialog_;
    QObject* resizeWatcher_ = nullptr;
    std::size_t shownRows_ = 0;

    std::string chooseFile(const char* filter);
    // The band of a raster of several, asked in "选择波段"; 1 for any other
    // file, 0 when the user cancelled.
    int chooseBand(const std::string& path);
    void addGrid(bool slice);
    void added();
};

} // namespace vox::app
