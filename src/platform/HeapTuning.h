#pragma once
// Keeps glibc from handing freed heap back to the kernel between statements.
// SQLite frees each statement's savepoint journal and scratch b-trees when the
// statement ends; with glibc's default thresholds every such free at the top
// of the heap trimmed it (brk down) and the next trigger statement grew it
// again (brk up): a bill's save in a book where bills had been deleted spent
// 4 to 10 times its CPU in the kernel. Called first thing in main.
void KeepHeapUntrimmed();
