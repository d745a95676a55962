#pragma once
// Text encodings of user files. Text is UTF-8 in memory; files from users may
// be UTF-8 or GBK (code page 936, what the Windows program wrote).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vox {

// The one decoding rule of the program: bytes that are valid UTF-8 and hold no
// two-byte sequence (U+0080..U+07FF) are UTF-8; anything else is GBK. Two-byte
// sequences are excluded because many GBK pairs are also valid two-byte UTF-8
// (值 is d6 b5 in GBK). A leading UTF-8 byte-order mark is dropped. GBK bytes
// that do not form a character become U+FFFD. Returns UTF-8.
std::string DecodeText(std::string_view bytes);

// True when DecodeText takes the bytes as UTF-8 (the test of the rule above).
bool IsUtf8WithoutTwoByteSequences(std::string_view bytes);
// Part of a text whose encoding was decided on the whole of it (a line of a
// file read line by line): GBK to UTF-8 as DecodeText converts it.
std::string DecodeGbk(std::string_view bytes);

// UTF-8 to GBK. A character that GBK cannot hold, and every byte of invalid
// UTF-8, becomes '?'.
std::string EncodeGbk(std::string_view utf8);

// A fixed-size text field of a binary file: exactly `size` bytes, the text in
// GBK cut on a character boundary so that at least one terminating zero
// remains, the rest filled with zeros. size 0 gives an empty field.
std::vector<char> FixedGbkField(std::string_view utf8, std::size_t size);

} // namespace vox
