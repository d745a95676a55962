/*
 * Converts the well name between its fixed GBK field and UTF-8, and finds a colour for values
 * outside the colour scale.
 */
#include "core/objects/sceneobject.h"

#include <algorithm>
#include <vector>

#include "core/base/textcodec.h"

namespace vox {

std::string SceneObject::WellName() const
{
    const auto end = std::find(wellName.begin(), wellName.end(), '\0');
    return DecodeText(std::string_view(wellName.data(), std::size_t(end - wellName.begin())));
}

void SceneObject::SetWellName(const std::string& utf8)
{
    const std::vector<char> field = FixedGbkField(utf8, wellName.size());
    // The copy has no bound of its own: the field must not exceed wellName's 20 bytes.
    std::copy(field.begin(), field.end(), wellName.begin());
}

void ObjectCommon::ValueColor(double v, float rgb[3]) const
{
    if (colorScale.Classify(v, rgb) >= 0)
        return;
    const int n = colorScale.UsedCount();
    if (n == 0) {
        rgb[0] = baseColor.r / 255.0f, rgb[1] = baseColor.g / 255.0f, rgb[2] = baseColor.b / 255.0f;
        return;
    }
    // Anything not above rangeMax takes the first entry, NaN included.
    const auto& c = v > colorScale.rangeMax ? colorScale.colors[std::size_t(n - 1)] : colorScale.colors[0];
    for (int k = 0; k < 3; ++k)
        rgb[k] = c[std::size_t(k)] / 255.0f;
}

} // namespace vox
