// Small text helpers for the single-byte texts of data files and ROM names.
#pragma once

#include <string>
#include <string_view>

namespace vemmo {

// Removes blanks (spaces) at both ends, as the data file readers trim their lines and items.
std::string trimBlanks(std::string_view text);

// Upper-cases the ASCII letters; other bytes stay as they are.
std::string upperAscii(std::string_view text);

} // namespace vemmo
