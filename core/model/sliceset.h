#pragma once
// The document's slices: one ordered list per axis (X, Y, Z), an occupancy
// array per axis (1 where that axis's list holds a slice at a node index),
// the selected slice and the playback state.
#include <array>
#include <cstdint>
#include <vector>

#include "core/model/gridheader.h"
#include "core/model/slice.h"

namespace vox {

class BinReader;
class BinWriter;

struct SlicePlayback {
    bool playing = false;
    int axis = 0;          // the list being played
    int position = 0;      // position in that list of the slice shown
    bool descending = false;
    int delay = 1000;      // milliseconds between two slices
};

class SliceSet {
public:
    std::array<std::vector<VolumeSlice>, 3> lists;
    std::array<std::vector<std::int32_t>, 3> occupied; // one per node index along x, y, z
    int selectedAxis = 0;
    int selectedPosition = -1; // -1: no slice is selected
    SlicePlayback playback;
    // Raised whenever a slice is added, removed, tilted, highlighted or processed.
    std::uint64_t version = 0;

    int count(int axis) const { return int(lists[std::size_t(axis)].size()); }
    int total() const { return count(0) + count(1) + count(2); }

    // Empties the lists, sizes the occupancy arrays for the grid (all 0) and
    // resets the playback; the selection goes too.
    void Reset(const GridHeader& grid);
    // Empties the lists and the selection (the occupancy arrays and the
    // playback settings are left to the next Reset).
    void Clear();

    // Adds a slice of the grid at node index along axis, unless the index is
    // outside the axis or taken. Returns 1 when added, 0 when nothing
    // happened, -1 when memory ran out.
    int Add(int axis, int index, const GridHeader& grid);
    // Removes the slice at position of axis's list (later ones move up) and
    // frees its index; the selection is cleared. False when there is none.
    bool Remove(int axis, int position);
    // Makes (axis, position) the selected, highlighted slice; the previous
    // one loses its highlight. False (and nothing changes) when there is none.
    bool Select(int axis, int position);
    void ClearSelection();
    VolumeSlice* Selected();
    const VolumeSlice* Selected() const;

    // Playback of one axis's list: starts at its first slice (its last when
    // descending); each step moves one slice on and says whether the
    // position is still inside the list; stopping shows every slice again.
    void StartPlayback(int axis);
    bool AdvancePlayback();
    void StopPlayback();

    // The scene file's slice fields: the three counts, the occupancy arrays
    // and every slice record (X list, then Y, then Z).
    void Write(BinWriter& out) const;
    // Reads those fields after Reset for grid. Every record is checked
    // against the grid; the occupancy arrays in the file are read but rebuilt
    // from the slices actually loaded. Returns the number of slices, or -1
    // for a bad or short field (the set is then empty).
    int Read(BinReader& in, const GridHeader& grid);
    // Sets each occupancy entry from the slices in the lists.
    void RebuildOccupancy();

    void Touch() { ++version; }
};

} // namespace vox
