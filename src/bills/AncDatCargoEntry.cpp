#include "AncDatCargoEntry.h"

#include "PosMainShelf.h"

#include <algorithm>

bool CodeInputFilter::typed(QChar key)
{
    if (key == QChar(0xFF0C))   // full-width comma
        key = QLatin1Char(',');
    if (key == QLatin1Char('\b')) {
        if (FInputer.isEmpty())
            return false;
        // The cell holds no comma: its Backspace removed the character before it.
        if (FInputer.endsWith(QLatin1Char(',')))
            FInputer.chop(1);
        FInputer.chop(1);
        if (FInputer.endsWith(QLatin1Char(',')))
            FInputer.chop(1);
        return true;
    }
    if (key == QLatin1Char(',')) {
        if (FInputer.isEmpty() || FInputer.endsWith(QLatin1Char(',')))
            return false;
        FInputer += key;
        return true;
    }
    if (key.unicode() <= 32)
        return false;
    FInputer += key;
    return true;
}

QStringList CodeInputFilter::terms() const { return TypedTerms(FInputer); }

void CodeInputFilter::apply(Dataset &tdCargo) const
{
    if (refilters())
        FilterByTypedTerms(tdCargo, QStringLiteral("pyCode"), FInputer);
}

int CargoPanelRowLimit(int bodyGridHeight, int rowHeight)
{
    if (rowHeight <= 0)
        return 5;
    return std::max(5, ((bodyGridHeight - 100) / 2) / rowHeight);
}

namespace {

int heightForRows(const CargoPanelMetrics &m, int rows) { return m.titleHeight + 2 * m.gridTopMargin + (m.rowHeight + 1) * rows; }

}  // namespace

int CargoPanelHeight(const CargoPanelMetrics &m, int rowLimit, int listRows, bool useHint)
{
    int rows;
    if (listRows >= rowLimit)
        rows = rowLimit + (useHint ? 1 : 0);
    else if (!useHint && listRows > 0)
        rows = listRows;
    else
        rows = listRows + 1;
    return heightForRows(m, rows);
}

int CargoPanelBrowseHeight(const CargoPanelMetrics &m, int rowLimit, int listRows)
{
    return heightForRows(m, std::min(rowLimit, listRows));
}

QPoint CargoPanelPos(const QRect &cargoRect, int bodyPanelHeight, int panelHeight)
{
    const int bottom = cargoRect.y() + cargoRect.height();
    const int top = bottom < bodyPanelHeight / 2 ? bottom : cargoRect.y() - panelHeight;
    return {cargoRect.x() - 1, top};
}

int CargoPanelTopWithoutHint(int panelTop, int cellTop, bool hintWasVisible, int hintHeight)
{
    return hintWasVisible && panelTop < cellTop - 30 ? panelTop + hintHeight : panelTop;
}

QString CargoInputHint(bool anyMatch, const QString &currentHint, const QString &goodsWord)
{
    if (anyMatch)
        return QStringLiteral("上下箭头键查找，右箭头键选择。");
    if (currentHint.contains(QStringLiteral("删除")))
        return QStringLiteral("如果不能正常筛选，请运行") + goodsWord + QStringLiteral("登记窗口工具箱中的整理拼音代码功能，进行整理。");
    return QStringLiteral("无此类似") + goodsWord + QStringLiteral("，请用退格键删除字符。也可无视，继续填，填好回车。");
}
