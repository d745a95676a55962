/*
 * Turns a list row into an object of the document and carries values both ways between that object
 * and the edit fields. Handlers look the row up again through Selected(), so the model keeps no
 * object pointer between calls. Select copies the object into fields; SetScale, SetRotation,
 * MoveTo and Update write fields back. Move and Center change only the translation, so the
 * position edits follow once ShowPosition runs.
 */
#include "core/dialogs/objectadjust.h"

#include "core/objects/objectlist.h"

namespace vox {

std::vector<std::string> ObjectAdjustModel::Rows() const { return ObjectListRows(doc_); }

SceneObject* ObjectAdjustModel::Selected()
{
    const int count = int(doc_.objects->size());
    if (selected >= 0 && selected < count)
        return &(*doc_.objects)[std::size_t(selected)];
    // The terrain sits one past the listed objects: with 3 of them, rows 0 to 2 are objects and
    // row 3 is the terrain.
    if (selected == count && doc_.terrain)
        return &*doc_.terrain;
    return nullptr;
}

bool ObjectAdjustModel::SelectedIsTerrain() const
{
    return doc_.terrain && selected == int(doc_.objects->size());
}

void ObjectAdjustModel::Select(int row)
{
    selected = row;
    const SceneObject* o = Selected();
    if (!o) {
        // A row that names nothing clears the selection but leaves fields at their former values.
        selected = -1;
        return;
    }
    ObjectFields& f = fields;
    f.scale = {o->scaleX, o->scaleY, o->scaleZ};
    f.rotate = {o->rotateX, o->rotateY, o->rotateZ};
    f.transparent = o->transparent;
    f.textureOn = o->textureOn;
    // The slider runs against alpha: 0.75 gives 500 - 375 + 0.5, cut to 125, and Update turns 125
    // back into 0.75.
    f.slider = int(500 - o->alpha * 500 + 0.5);
    // For the terrain the well fields keep what they held; ApplyWell refuses the terrain, so they
    // are not written to it.
    if (!SelectedIsTerrain()) {
        f.wellName = o->WellName();
        f.labelSize = o->labelSize, f.symbolSize = o->symbolSize;
        f.labelColor = o->labelColor, f.symbolColor = o->symbolColor;
        f.labelOn = o->labelOn, f.symbolOn = o->symbolOn;
    }
    ShowPosition();
}

void ObjectAdjustModel::ShowPosition()
{
    const SceneObject* o = Selected();
    if (!o)
        return;
    const GridHeader& g = doc_.grid;
    const double t[3] = {o->translateX, o->translateY, o->translateZ};
    const double lo[3] = {g.xMin, g.yMin, g.zMin}, hi[3] = {g.xMax, g.yMax, g.zMax};
    // Translation -1 to 1 spans the grid box: with bounds 100 and 300, 0.5 gives 100 + 200 * 1.5 /
    // 2 = 250.
    for (int a = 0; a < 3; ++a)
        fields.position[std::size_t(a)] = lo[a] + (hi[a] - lo[a]) * (t[a] + 1) / 2;
}

bool ObjectAdjustModel::Move(int axis, int sign)
{
    SceneObject* o = Selected();
    if (!o || axis < 0 || axis > 2)
        return false;
    double* t[3] = {&o->translateX, &o->translateY, &o->translateZ};
    *t[axis] += sign * double(moveStep[std::size_t(axis)]);
    return true;
}

void ObjectAdjustModel::SetStep(double value)
{
    stepValue = value;
    moveStep.fill(float(value));
    rotateStep.fill(value);
}

bool ObjectAdjustModel::Center()
{
    SceneObject* o = Selected();
    if (!o)
        return false;
    o->translateX = o->translateY = o->translateZ = 0;
    return true;
}

bool ObjectAdjustModel::MoveTo()
{
    SceneObject* o = Selected();
    if (!o)
        return false;
    const GridHeader& g = doc_.grid;
    const double lo[3] = {g.xMin, g.yMin, g.zMin}, hi[3] = {g.xMax, g.yMax, g.zMax};
    double* t[3] = {&o->translateX, &o->translateY, &o->translateZ};
    // Inverse of ShowPosition: 250 between 100 and 300 gives 150 * 2 / 200 - 1 = 0.5. Equal bounds
    // would divide by zero.
    for (int a = 0; a < 3; ++a)
        if (hi[a] != lo[a]) // an axis without extent keeps its place
            *t[a] = (fields.position[std::size_t(a)] - lo[a]) * 2 / (hi[a] - lo[a]) - 1;
    return true;
}

bool ObjectAdjustModel::SetScale()
{
    SceneObject* o = Selected();
    if (!o)
        return false;
    o->scaleX = fields.scale[0], o->scaleY = fields.scale[1], o->scaleZ = fields.scale[2];
    return true;
}

bool ObjectAdjustModel::SetRotation()
{
    SceneObject* o = Selected();
    if (!o)
        return false;
    o->rotateX = fields.rotate[0], o->rotateY = fields.rotate[1], o->rotateZ = fields.rotate[2];
    return true;
}

bool ObjectAdjustModel::RotateStep(int axis, bool up)
{
    if (!Selected() || axis < 0 || axis > 2)
        return false;
    const double step = rotateStep[std::size_t(axis)];
    // X turns the other way from Y and Z.
    const bool add = axis == 0 ? up : !up;
    fields.rotate[std::size_t(axis)] += add ? step : -step;
    return SetRotation();
}

void ObjectAdjustModel::TransparentClicked()
{
    // The terrain's row is one past the end of the list indexed below.
    if (!Selected() || SelectedIsTerrain())
        return;
    // Clearing the flag on the whole list first leaves one listed object marked at a time.
    for (SceneObject& o : *doc_.objects)
        o.drawnLast = false;
    (*doc_.objects)[std::size_t(selected)].drawnLast = true;
}

bool ObjectAdjustModel::Update()
{
    SceneObject* o = Selected();
    if (!o)
        return false;
    // The position edits are not applied here; MoveTo takes them.
    SetScale();
    SetRotation();
    o->textureOn = fields.textureOn;
    o->alpha = (500 - fields.slider) * 0.002;
    o->transparent = fields.transparent;
    ApplyWell();
    return true;
}

bool ObjectAdjustModel::ApplyWell()
{
    SceneObject* o = Selected();
    if (!o || SelectedIsTerrain() || o->type != kObjectWellLog)
        return false;
    o->SetWellName(fields.wellName);
    o->labelSize = fields.labelSize, o->labelColor = fields.labelColor, o->labelOn = fields.labelOn;
    o->symbolSize = fields.symbolSize, o->symbolColor = fields.symbolColor, o->symbolOn = fields.symbolOn;
    return true;
}

bool ObjectAdjustModel::Delete()
{
    if (!Selected())
        return false;
    DeleteObject(doc_, selected);
    // The old number could name another object once the row is gone.
    selected = -1;
    return true;
}

} // namespace vox
