/*
 * Lays out and paints the summary of bill counts and latest bill dates. LayoutBookInfo finds a
 * font size that fits the client and derives the column widths, the row height and the offsets
 * from it. DrawBookInfo uses that layout to draw the heading, the column titles, one row per bill
 * and seven rules. The painter's state is saved and restored around the drawing.
 */
#include "BookInfo.h"

#include "BookState.h"
#include "TavuConsts.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

QFont sized(QFont f, int size, bool bold = false)
{
    // A size below 1 would be invalid for the font, so it is raised to 1.
    f.setPointSize(std::max(1, size));
    f.setBold(bold);
    return f;
}

const QString kHeading = QStringLiteral("账册内容");

}  // namespace

TBookInfoLayout LayoutBookInfo(const QSize &client, const QFont &font, const std::array<int, 6> &counts,
                               QPaintDevice *device)
{
    TBookInfoLayout L;
    auto metrics = [&](int size) { return QFontMetrics(sized(font, size), device); };
    // Grows until twelve heading heights fill half the client; bounded so a
    // huge or empty client cannot loop for long.
    while (L.S < 2000 && 12 * metrics(L.S).height() < client.height() / 2.0)
        ++L.S;
    // For example, a text height of 20 gives a row height R of 30. The table of 7 rows is then
    // centred vertically through y0.
    const QFontMetrics fm = metrics(L.S);
    L.h = fm.height();
    L.w1 = fm.horizontalAdvance(QStringLiteral("　　单据　　"));
    L.w2 = fm.horizontalAdvance(QStringLiteral("　　张数　　"));
    L.w3 = fm.horizontalAdvance(QStringLiteral("　最新一张单据日期　"));
    // The three columns are centred horizontally. On a client narrower than the table, x0 goes
    // negative.
    L.x0 = (client.width() - (L.w1 + L.w2 + L.w3)) / 2;
    L.R = (3 * L.h) / 2;
    L.y0 = (client.height() - 7 * L.R) / 2;
    // The heading is 13/10 of the table size, for example S of 10 gives 13.
    const QFontMetrics big = metrics(L.S * 13 / 10);
    L.h3 = big.height();
    // There is always a largest count, since the array holds six counts.
    L.dw = big.horizontalAdvance(QString::number(*std::max_element(counts.begin(), counts.end())));
    // The same vertical centring as y0, so the first rule lies one row height plus the heading's
    // height below the top of the block.
    L.firstLineY = L.R + L.h3 + (client.height() - 7 * L.R) / 2;
    return L;
}

void DrawBookInfo(QPainter &p, const QSize &client, const QFont &font, const TBookState &state)
{
    const TBookInfoLayout L = LayoutBookInfo(client, font, state.FBillCounts, p.device());
    const QColor colour = state.FBillInfoColor;
    p.save();
    p.setPen(colour);
    // Texts are placed by their top edge, as the summary's rules measure them.
    auto drawTop = [&](int left, int width, int top, const QString &text, Qt::Alignment align) {
        p.drawText(QRect(left, top, width, p.fontMetrics().height()), int(align | Qt::AlignTop), text);
    };
    p.setFont(sized(font, L.S * 13 / 10));
    drawTop(0, client.width(), L.y0, kHeading, Qt::AlignHCenter);

    const int c1 = L.x0, c2 = L.x0 + L.w1, c3 = L.x0 + L.w1 + L.w2;
    const int headTop = L.y0 + L.R + L.h / 4;
    p.setFont(sized(font, L.S, true));
    drawTop(c1, L.w1, headTop, QStringLiteral("单据"), Qt::AlignHCenter);
    drawTop(c2, L.w2, headTop, QStringLiteral("张数"), Qt::AlignHCenter);
    drawTop(c3, L.w3, headTop, QStringLiteral("最新一张单据日期"), Qt::AlignHCenter);
    p.setFont(sized(font, L.S));
    // The widest count is centred under the count title, and every count is right-aligned to its
    // right edge. For example, w2 of 100 and dw of 30 give an edge 65 past c2, so the digits line
    // up.
    const int countRight = c2 + (L.w2 - L.dw) / 2 + L.dw;
    for (int i = 0; i < BillCount; ++i) {
        const int top = headTop + (i + 1) * L.R;
        drawTop(c1, L.w1, top, BillNames[size_t(i)].toString(), Qt::AlignHCenter);
        drawTop(c2, countRight - c2, top, QString::number(state.FBillCounts[size_t(i)]), Qt::AlignRight);
        const QDateTime last = state.FBillLasts[size_t(i)];
        // The placeholder date that the book's summary stores for a bill type with no bills is
        // shown as "-".
        const bool none = !last.isValid() || last.date() == QDate(1900, 1, 1);
        drawTop(c3, L.w3, top, none ? QStringLiteral("-") : last.date().toString(QStringLiteral("yyyy-MM-dd")),
                Qt::AlignHCenter);
    }
    p.setPen(QPen(colour, 1));
    // Seven rules, R apart, span the whole table width.
    for (int i = 0; i < 7; ++i) {
        const int y = L.firstLineY + i * L.R;
        p.drawLine(L.x0, y, L.x0 + L.w1 + L.w2 + L.w3, y);
    }
    p.restore();
}
