#pragma once

// Numbers written as text the way the program shows them.

#include <string>

namespace tavo {

// A double rounded to 15 significant digits, trailing zeros dropped and no decimal
// separator when the result is whole: 51.800000000000004 gives "51.8", 20 gives "20".
std::string DoubleText(double value, char decimalSeparator = '.');

}  // namespace tavo
