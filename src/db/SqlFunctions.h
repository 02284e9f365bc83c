#pragma once
// The SQL functions and collation every book connection gets: Year, Month,
// Day and CLNG as in Jet; date() without arguments as today's local date from
// Clock (the built-in is UTC); round with Jet's half to even; an exact sum
// (values with at most four decimals are added as whole units, so amounts that
// cancel give 0); the collation ZH (pinyin order through ICU). sum, round and
// date keep the built-in names, so views still work in the bare sqlite3 shell.
struct sqlite3;

namespace SqlFunctions {

// Returns an SQLite result code.
int registerAll(sqlite3 *db);

}  // namespace SqlFunctions
