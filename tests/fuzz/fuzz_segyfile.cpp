// The SEG-Y reader as the open service runs it: headers checked before
// libsegyio sees them, so that no input makes the library abort; with the
// standard line bytes and with others, and with world coordinates.
#include "core/formats/registry.h"
#include "core/formats/segyfile.h"
#include "tests/fuzz/volume_check.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputFile file(data, size);
    OpenOptions plain;
    fuzz::RunVolumeReader(file.path(), plain, ReadSegyFile);
    OpenOptions other;
    other.ilineByte = 9;
    other.xlineByte = 21;
    other.worldCoordinates = true;
    fuzz::RunVolumeReader(file.path(), other, ReadSegyFile);
    (void)IdentifySegy(data, size < kSniffBytes ? size : kSniffBytes, size);
    return 0;
}
