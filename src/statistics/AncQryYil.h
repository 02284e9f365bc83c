#pragma once
// TFrmAncQryYil: the two overviews (goods, money). They run a short series of
// statements of their own in place of the base's one statement; neither has
// the "show zero" box nor money boxes, nor the grid's horizontal comparison.
// A window builds its whole assembly (titles, roles and plan) in DoBuildSQL
// and formats the shown result in DoFormatResult.
#include "AncQry.h"

class TFrmAncQryYil : public TFrmAncQry {
    Q_OBJECT
public:
    TFrmAncQryYil(TBookState &book, const QString &objectName, bool cargoo, QWidget *parent = nullptr);

    // Called once a run's result is shown, after the base's formatting (footer
    // sums from the first non-key column): the overview's own footer range,
    // display texts and widths. shownCriteria() is that run's criteria.
    virtual void DoFormatResult() {}

    // The result column of a field name, -1 when the result has none.
    int resultColumn(const QString &fieldName) const;

protected:
    // The criteria of the result shown.
    const TQryCriteria &shownCriteria() const { return m_shownCriteria; }
    // Called by DoBuildSQL overrides; becomes shownCriteria() when that run is shown.
    void rememberCriteria(const TQryCriteria &c) { m_pendingCriteria = c; }

private:
    TQryCriteria m_pendingCriteria, m_shownCriteria;
};
