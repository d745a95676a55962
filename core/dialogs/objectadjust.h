#pragma once
// The object dialog "调整图元" (163) without its window: the selected row,
// the move and rotation steps, and what each button does to the selected
// object (a listed object, or the terrain for the last row).
#include <array>
#include <string>

#include "core/model/rgb.h"
#include "core/model/voxdoc.h"

namespace vox {

// What the dialog's edits show for the selected object.
struct ObjectFields {
    std::array<double, 3> scale{1, 1, 1};
    std::array<double, 3> rotate{0, 0, 0};
    std::array<double, 3> position{0, 0, 0}; // world units
    bool transparent = false;
    bool textureOn = false;
    int slider = 0;                          // transparency 0..500
    // Well head ("井位"), for listed objects.
    std::string wellName;
    double labelSize = 0.1, symbolSize = 0.1;
    Rgb labelColor{255, 255, 255}, symbolColor{255, 0, 255};
    bool labelOn = false, symbolOn = false;
};

class ObjectAdjustModel {
public:
    explicit ObjectAdjustModel(CVoxDoc& doc) : doc_(doc) {}

    int selected = -1;                       // -1: none
    std::array<float, 3> moveStep{0.1f, 0.1f, 0.1f};
    std::array<double, 3> rotateStep{5.0, 5.0, 5.0};
    double stepValue = 1.0;                  // the "步长" edit
    ObjectFields fields;                     // what the edits hold

    // The list's rows ("二维曲面", …, "3D表面地形" last when there is a terrain).
    std::vector<std::string> Rows() const;
    // The selected object (the terrain for the last row), or nullptr.
    SceneObject* Selected();
    bool SelectedIsTerrain() const;

    // Selects a row and loads the object's values into fields; -1 clears.
    void Select(int row);

    // The position edits from the selected object's translation.
    void ShowPosition();

    // Translation by a move step: axis 0 X, 1 Y, 2 Z; sign +1 or -1.
    bool Move(int axis, int sign);
    // "步长": all move and rotation steps become value.
    void SetStep(double value);
    void StepUp() { SetStep(stepValue * 2); }   // "▲" beside the step
    void StepDown() { SetStep(stepValue / 2); } // "▼"
    bool Center();                               // "中心"
    // "移动": the position edits (world units) become the translation.
    bool MoveTo();
    bool SetScale();    // "设置": the scale edits
    bool SetRotation(); // "旋转": the rotation edits
    // Rotation "▲"/"▼" per axis: X adds the step on "▲", Y and Z subtract it;
    // then all three rotation edits go to the object.
    bool RotateStep(int axis, bool up);
    // "透明" clicked on a listed object: it becomes the one drawn last.
    void TransparentClicked();
    // "更新": scale and rotation edits, texture switch, opacity, transparency;
    // then what "应用" does.
    bool Update();
    // "应用": the well fields into a listed well log.
    bool ApplyWell();
    // "删除": deletes the selected row; the selection is cleared.
    bool Delete();

private:
    CVoxDoc& doc_;
};

} // namespace vox
