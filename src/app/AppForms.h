#pragma once
// The program's windows by name and the routines the book state borrows from
// the libraries above the shell; the program and its walk tests share them.
class TBookState;
class TFormRegistry;

void FillFormRegistry(TFormRegistry &registry);
void PrepareBookState(TBookState &book);
