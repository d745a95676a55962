#pragma once
// "No value": in every file this program reads, a value of 1e10 or more marks
// a point or node without a value. The grid reader stores such a node as
// kBlankValue; drawing leaves it out.
namespace vox {

constexpr double kNoValue = 1.0e10;
// What a node whose file value lies above kNoValue holds once read.
constexpr float kBlankValue = -1.0e10f;

// A value read from a file that marks "no value".
constexpr bool IsNoValue(double v) { return v >= kNoValue; }

// A node of a loaded grid that holds no value: kBlankValue, kNoValue or
// more, or not a number at all.
constexpr bool IsBlank(float v) { return v == kBlankValue || !(v < float(kNoValue)); }

} // namespace vox
