# Makes the workbooks the import tests read: python3 import_fixtures.py DIR
import datetime
import os
import struct
import sys
import zipfile

import openpyxl
import xlwt
from openpyxl.chart import BarChart, Reference

out = sys.argv[1]

# ---- xlsx: values, a merged cell, a hidden and a chart sheet ----------------
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "货品"
ws.append(["货号", "数量", "日期"])
ws["A2"] = 6901234567890          # a bar code kept as a number
ws["B2"] = 12.50
ws["C2"] = datetime.date(2024, 3, 5)
ws["C2"].number_format = 'yyyy"年"m"月"d"日"'
ws["A3"] = "0012"
ws["B3"] = True
ws["C3"] = datetime.datetime(2024, 3, 5, 8, 5, 9)
ws["C3"].number_format = "yyyy-mm-dd hh:mm:ss"
ws["A4"] = "合并"
ws.merge_cells("A4:B5")
ws.column_dimensions["C"].width = 20
hidden = wb.create_sheet("隐藏")
hidden["A1"] = "h"
hidden.sheet_state = "hidden"
chart = wb.create_chartsheet("图表")
bar = BarChart()
bar.add_data(Reference(ws, min_col=2, min_row=1, max_row=3))
chart.add_chart(bar)
wb.save(os.path.join(out, "values.xlsx"))

# The 1904 date system.
wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
wb.active["A1"] = datetime.date(2024, 3, 5)
wb.active["A1"].number_format = "yyyy-mm-dd"
wb.save(os.path.join(out, "mac1904.xlsx"))

# ---- xls: a formula key column with results, as Excel saves them -----------
CACHED = {}
_orig = xlwt.Cell.FormulaCell.get_biff_data


def _with_result(self):
    rec = bytearray(_orig(self))
    res = CACHED.get((self.rowx, self.colx))
    if res is not None:
        rec[10:18] = struct.pack("<d", res)
    return bytes(rec)


xlwt.Cell.FormulaCell.get_biff_data = _with_result

w = xlwt.Workbook(encoding="utf-8")
s = w.add_sheet("货品")
s.write(0, 0, "货号")
s.write(0, 1, "数量")
for r in range(1, 5):
    s.write(r, 0, xlwt.Formula("1000+%d" % r))
    CACHED[(r, 0)] = 1000.0 + r
    s.write(r, 1, r)
s.write(1, 2, 6901234567890)
s.write(2, 2, "0012")
s.write_merge(3, 4, 2, 3, "合并")
s.col(2).width = 256 * 20
s.write(5, 2, "无键")             # no key: the walk ends before this row
h = w.add_sheet("隐藏")
h.write(0, 0, "h")
h.visibility = 1
w.save(os.path.join(out, "formulas.xls"))

# ---- the wizard's workbook: Chinese titles, one with spaces round it --------
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "入库单"
ws.append(["货号", " 品名 ", "自定义分类角度|款式", "数量", "备注"])
ws.append(["A001", "衬衫", "长袖", 3, "第一行"])
ws.append(["A002", "长裤", "直筒", 5, None])
ws.append(["A003", "外套", "连帽", 2, "多\n行"])
wb.create_sheet("其他")["A1"] = "x"
wb.save(os.path.join(out, "wizard.xlsx"))

# ---- damaged below the wizard's sample: a number cell that holds no number --
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "入库单"
ws.append(["货号", "数量"])
for r in range(1, 40):
    ws.append(["B%03d" % r, r])
late = os.path.join(out, "late_damage.xlsx")
wb.save(late)
with zipfile.ZipFile(late) as z:
    parts = [(n, z.read(n)) for n in z.namelist()]
good = b'<c r="B30" t="n"><v>29</v></c>'
assert any(good in data for _, data in parts)
with zipfile.ZipFile(late, "w", zipfile.ZIP_DEFLATED) as z:
    for n, data in parts:
        z.writestr(n, data.replace(good, b'<c r="B30" t="n"><v>x</v></c>'))
with open(os.path.join(out, "page.xls"), "w", encoding="utf-8") as f:
    f.write("<html><body><table><tr><td>货号</td></tr></table></body></html>")
