#pragma once
// A row to write over was changed or deleted by another computer since it was
// read: nothing of the save was written. One message for every such save
// (a dataset's batch, a bill's head).
#include "DbError.h"

DbError conflictError(const QString &table);
