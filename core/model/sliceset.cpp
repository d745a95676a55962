/*
 * Keeps three per-axis slice lists in step with arrays that mark the taken node indices, so an
 * axis holds at most one slice per index. Reset has to size those arrays for a grid before Add can
 * succeed. Selection and playback are positions in a list, not pointers, so they depend on its
 * order. Write and Read share one field order, and a failed field or record check in Read leaves
 * the set empty.
 */
#include "core/model/sliceset.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/base/binio.h"

namespace vox {

void SliceSet::Reset(const GridHeader& grid)
{
    // Clear leaves the occupancy arrays alone, so they are sized here; a negative node count gives
    // an empty array, and Add then refuses each index on that axis.
    Clear();
    const int counts[3] = {grid.nx, grid.ny, grid.nz};
    for (int a = 0; a < 3; ++a)
        occupied[std::size_t(a)].assign(std::size_t(std::max(counts[a], 0)), 0);
    playback = SlicePlayback{};
}

void SliceSet::Clear()
{
    // Swapping with an empty temporary releases the memory, whereas clear() would keep the
    // capacity.
    for (auto& list : lists)
        std::vector<VolumeSlice>().swap(list);
    selectedAxis = 0;
    selectedPosition = -1;
    playback.playing = false;
    playback.position = 0;
    Touch();
}

int SliceSet::Add(int axis, int index, const GridHeader& grid)
{
    if (axis < 0 || axis > 2)
        return 0;
    std::vector<std::int32_t>& occ = occupied[std::size_t(axis)];
    if (index < 0 || index >= int(occ.size()) || occ[std::size_t(index)] == 1)
        return 0;
    // The index is marked as taken after the slice is in its list, so a failed Init or allocation
    // leaves lists and occupancy as they were.
    try {
        VolumeSlice slice(grid);
        if (slice.Init(axis, index) < 0)
            return -1;
        lists[std::size_t(axis)].push_back(std::move(slice));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    occ[std::size_t(index)] = 1;
    Touch();
    return 1;
}

bool SliceSet::Remove(int axis, int position)
{
    if (axis < 0 || axis > 2 || position < 0 || position >= count(axis))
        return false;
    auto& list = lists[std::size_t(axis)];
    const int index = list[std::size_t(position)].index;
    // The highlight goes before the erase: the selection is a position, and erasing could move
    // another slice under it.
    ClearSelection();
    list.erase(list.begin() + position);
    std::vector<std::int32_t>& occ = occupied[std::size_t(axis)];
    if (index >= 0 && index < int(occ.size()))
        occ[std::size_t(index)] = 0;
    Touch();
    return true;
}

bool SliceSet::Select(int axis, int position)
{
    if (axis < 0 || axis > 2 || position < 0 || position >= count(axis))
        return false;
    ClearSelection();
    selectedAxis = axis;
    selectedPosition = position;
    lists[std::size_t(axis)][std::size_t(position)].SetHighlighted();
    Touch();
    return true;
}

void SliceSet::ClearSelection()
{
    if (VolumeSlice* s = Selected())
        s->ClearHighlighted();
    selectedPosition = -1;
    Touch();
}

VolumeSlice* SliceSet::Selected()
{
    return const_cast<VolumeSlice*>(std::as_const(*this).Selected());
}

const VolumeSlice* SliceSet::Selected() const
{
    if (selectedAxis < 0 || selectedAxis > 2 || selectedPosition < 0 || selectedPosition >= count(selectedAxis))
        return nullptr;
    return &lists[std::size_t(selectedAxis)][std::size_t(selectedPosition)];
}

void SliceSet::StartPlayback(int axis)
{
    playback.axis = axis;
    playback.playing = true;
    // With five slices a descending run starts at 4; with an empty list it starts at -1, already
    // outside.
    playback.position = playback.descending ? count(axis) - 1 : 0;
    Touch();
}

bool SliceSet::AdvancePlayback()
{
    playback.position += playback.descending ? -1 : 1;
    Touch();
    // The position does not wrap and playing stays set, so on false the caller has to stop or
    // restart.
    return playback.position >= 0 && playback.position < count(playback.axis);
}

void SliceSet::StopPlayback()
{
    playback.playing = false;
    playback.position = 0;
    Touch();
}

void SliceSet::RebuildOccupancy()
{
    for (int a = 0; a < 3; ++a) {
        std::vector<std::int32_t>& occ = occupied[std::size_t(a)];
        std::fill(occ.begin(), occ.end(), 0);
        for (const VolumeSlice& s : lists[std::size_t(a)])
            if (s.index >= 0 && s.index < int(occ.size()))
                occ[std::size_t(s.index)] = 1;
    }
}

void SliceSet::Write(BinWriter& out) const
{
    for (int a = 0; a < 3; ++a)
        out.i32(count(a));
    for (const auto& occ : occupied)
        for (std::int32_t v : occ)
            out.i32(v);
    for (const auto& list : lists)
        for (const VolumeSlice& s : list)
            s.SaveSlice(out);
}

int SliceSet::Read(BinReader& in, const GridHeader& grid)
{
    Reset(grid);
    int counts[3];
    for (int& c : counts)
        c = in.i32();
    for (auto& occ : occupied)
        for (std::int32_t& v : occ)
            v = in.i32(); // replaced below by what is really loaded
    if (!in.ok())
        return Reset(grid), -1;
    for (auto& occ : occupied)
        std::fill(occ.begin(), occ.end(), 0);
    for (int a = 0; a < 3; ++a) {
        // A record holds at least its fixed fields: the count must fit the bytes left.
        constexpr std::size_t kFixed = 4 + 3 * 4 + 12 * 8 + 4 + 4;
        // kFixed is 4 + 12 + 96 + 4 + 4 = 120, so with 1200 bytes left a count above 10 is refused
        // before a slice is read.
        if (counts[a] < 0 || std::size_t(counts[a]) > in.remaining() / kFixed)
            return Reset(grid), -1;
    }
    for (int a = 0; a < 3; ++a) {
        for (int s = 0; s < counts[a]; ++s) {
            VolumeSlice slice(grid);
            // The order of the tests matters: the index is looked up in this axis's array after
            // the load succeeded and the axis matched.
            if (slice.LoadSlice(in, grid) < 0 || slice.axis != a || occupied[std::size_t(a)][std::size_t(slice.index)] == 2) {
                Reset(grid);
                return -1;
            }
            occupied[std::size_t(a)][std::size_t(slice.index)] = 2; // seen: a second slice at one index is refused
            lists[std::size_t(a)].push_back(std::move(slice));
        }
    }
    // Turns the marks of 2 back into 1, the value Add tests for.
    RebuildOccupancy();
    Touch();
    return total();
}

} // namespace vox
