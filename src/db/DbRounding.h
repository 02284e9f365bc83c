#pragma once
// Rounding of doubles to whole numbers as a decimal reader means them: a value
// within a few units in the last place of .5 is a tie (2.675 * 100 is stored as
// 267.49999999999997 but means 267.5). Shared by Currency and the SQL round().
namespace DbRounding {

// Half away from zero (Currency, Jet's currency conversions).
double halfAway(double y);
// Half to even (Jet's Round and CLng).
double halfEven(double y);

}  // namespace DbRounding
