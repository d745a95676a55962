#pragma once
// The value-to-colour table: up to 500 entries of a float value and
// an RGB colour. A value's colour class is the index of the last entry whose
// value it reaches.
#include <array>
#include <cstdint>
#include "core/base/binio.h"

namespace vox {

class ColorScale {
public:
    static constexpr int kCapacity = 500;
    static constexpr int kDefaultCount = 25;

    int count;                                                  // entries in use, 1..500
    std::array<float, kCapacity> values;                        // meant to ascend
    std::array<std::array<std::uint8_t, 3>, kCapacity> colors;  // R, G, B
    double rangeMin;                                            // object scales only
    double rangeMax;

    // The default palette with values spread from -1 to 5 (an object's scale).
    ColorScale() { SetDefault(); }

    // Volume variant: v is a node value, [valueMin, valueMax] the VolumeGrid's
    // range. Returns the class (an entry index) or -1 for a value that is not
    // drawn. rgb may be nullptr; it is written only when a colour is given:
    // the entry's colour / 255, or black for a value below valueMin (class 0).
    int Classify(float v, double valueMin, double valueMax, float rgb[3]) const;
    // Object variant: the same without the blank test, over rangeMin..rangeMax.
    int Classify(double v, float rgb[3]) const;

    // rangeMin = min, rangeMax = max; value i = min + (max - min) * i / (count - 1)
    // in double precision, for the first count entries; colours are kept.
    void SpreadEvenly(double min, double max);
    // 25 entries of the default palette, values spread evenly from -1 to 5.
    void SetDefault();
    // The document's initial scale: the default palette with the listed values.
    static ColorScale DocumentDefault();

    // Serialised record of an object's scale (kept in the scene file):
    // int32 count, double rangeMin, double rangeMax, count x (float, R, G, B).
    void Write(BinWriter& w) const;
    // Reads a record written by Write. A count outside 1..500 or a record cut
    // short is refused: false, and the scale is unchanged. The reader never
    // reads past its data; after a refusal the caller abandons the stream.
    bool Read(BinReader& r);

    // count limited to 0..kCapacity, for loops that must stay inside the arrays.
    int UsedCount() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }

private:
    int ClassifyInRange(double v, double lo, double hi, float rgb[3]) const;
};

} // namespace vox
