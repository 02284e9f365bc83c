#pragma once
// The run form of a goods bill-sum: the bill head joined to its rows, summed
// by the bill's grouping columns (and the goods code when a goods column or a
// reference amount is asked) into a TEMP table, sliced by date on long
// ranges (by the code alone the rows are summed in the job's memory; with the
// code and other keys the slices copy the rows and the sum is made once at
// the end); the goods joined to those sums afterwards. The bill views join the
// goods for every summed row even when no goods column is asked; here the
// join costs one lookup per group. Same rows as the assembly's statement.
#include "AncQryRules.h"

// The plan, or an empty one (no steps, no final statement) where the
// statement's source is not a goods bill view.
TQryRunPlan AncQryCargoRunPlan(const TQryCriteria &c, const TQryAssembly &a);

// Ranges of at most this many days are read at once.
inline constexpr int kQryOneReadDays = 62;
