#pragma once
// Reading a whole file into memory.
#include <string>

namespace vox {

// Reads the whole of a regular file into bytes, as much as it held when it
// was opened (a file that shrinks meanwhile gives fewer bytes, never a
// fault). A FIFO, device or folder is refused without waiting. 0; -1 when it
// is not a regular file or cannot be opened or read; -2 when memory ran out.
int ReadFileBytes(const std::string& path, std::string& bytes);

} // namespace vox
