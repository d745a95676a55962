#pragma once
// Point annotations ("点位标注"): points read from a Post file, each drawn
// as a small 3D cross with an optional label, and the settings they were read
// and are drawn with. One set at a time; saved with the scene file.
#include <string>
#include <vector>

#include "core/model/rgb.h"

namespace vox {

struct AnnotationSet {
    std::string postPath;                // the Post file
    int postColumns = 0;                 // fields of the first data line
    int postLines = 0;                   // data lines (the header line not counted)
    bool postHasHeader = false;          // the first data line names the columns
    std::vector<std::string> postFirstLine; // fields of the first data line
    // Chosen columns: 0 none, k the k-th field of a line.
    int postColX = 1, postColY = 0, postColZ = 3, postColText = 0;
    std::vector<float> postX, postY, postZ; // one per point, for the chosen columns only
    std::vector<std::string> postLabels;    // one per point while a label column is chosen
    int postCount = 0;                   // points read
    float postSymbolScale = 1.0f;        // size factor of the crosses
    int postInterval = 1;                // every n-th point is drawn
    float postTextScale = 1.0f;          // size factor of the labels
    int postDecimals = 1;                // characters kept after the point of numeric labels
    int postSide = 0;                    // 0 "正面" (front), 1 "反面" (back)
    Rgb postSymbolColor{255, 0, 0};
    Rgb postFontColor{0, 255, 255};
    bool postOn = false;                 // confirmed in the dialog
    bool postHasLabels = false;

    // Back to the values of a new document: no file, no points.
    void Reset() { *this = AnnotationSet{}; }
    // The loaded points and labels only.
    void FreePoints()
    {
        postX = {};
        postY = {};
        postZ = {};
        postLabels = {};
        postCount = 0;
    }
    // The label of point i, empty when it has none.
    const std::string& Label(int i) const
    {
        static const std::string empty;
        return i >= 0 && std::size_t(i) < postLabels.size() ? postLabels[std::size_t(i)] : empty;
    }
};

} // namespace vox
