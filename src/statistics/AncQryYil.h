#pragma once
// TFrmAncQryYil: the two overviews (goods, money). They run a short series of
// statements of their own in place of the base's one.
#include "AncQry.h"

class TFrmAncQryYil : public TFrmAncQry {
    Q_OBJECT
public:
    using TFrmAncQry::TFrmAncQry;
};
