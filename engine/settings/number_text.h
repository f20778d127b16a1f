#pragma once

#include <string>
#include <string_view>

namespace tesselka {

// Reads a number from the start of an option text, leniently, the way the option boxes are read:
// blanks, tabs and line feeds anywhere are ignored; "&H" (either case) starts a hexadecimal number;
// otherwise an optional sign, digits with at most one ".", and an optional exponent ("E", sign,
// digits). Reading stops at the first character that cannot continue the number. Returns 0 when
// the text starts with no number; never fails. A value beyond the range of double is held at the
// largest finite double of its sign.
double TextValue(std::string_view text);

// The value of the hexadecimal digit `c` (0-9, A-F, a-f), or -1 for any other character.
int HexDigitValue(char c);

// Writes a number the way it reaches the HTML and the progress text: never a sign, whole values as
// bare digits, fractions with "." and no trailing zeros, no "0" before the point (".5"), at most
// 15 significant digits with the last one rounded. Magnitudes of 1E+15 and more, and below 1E-04,
// take an exponent form ("1E+15", "1.5E-07").
std::string NumberText(double value);

} // namespace tesselka
