// Small text helpers for the single-byte texts of data files and ROM names.
#pragma once

#include <string>
#include <string_view>

namespace vemmo {

// Removes blanks (spaces) at both ends, as the data file readers trim their lines and items.
std::string trimBlanks(std::string_view text);
// The same, as a part of `text`.
std::string_view trimmedBlanks(std::string_view text);

// Upper-cases the ASCII letters; other bytes stay as they are.
std::string upperAscii(std::string_view text);

// The Unicode character of a Windows-1252 byte, the code page of the data files and ROM names;
// 0 for the five bytes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t windows1252Character(unsigned char byte);

// Appends the UTF-8 form of `c`.
void appendUtf8(std::string& text, char32_t c);

// A text as a UTF-8 terminal shows it: a text that is valid UTF-8 (ASCII, a path, what the user
// typed) as it is, any other read as Windows-1252, its unassigned bytes as '?'.
std::string terminalText(std::string_view bytes);

} // namespace vemmo
