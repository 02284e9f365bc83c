# Makes the workbooks the Excel reader tests read: python3 excel_fixtures.py DIR
# openpyxl (xlsx) and xlwt (xls) write the ordinary files; the rest are those
# files changed byte by byte or parts written by hand the way Excel writes them.
import datetime
import os
import struct
import sys
import zipfile

import openpyxl
import xlwt
from openpyxl.utils.datetime import CALENDAR_MAC_1904

out = sys.argv[1]


def path(name):
    return os.path.join(out, name)


# ---- xlsx by openpyxl -------------------------------------------------------
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "货品"
ws["A1"] = "货号"
ws["B1"] = 12.5
ws["C1"] = True
ws["D1"] = "#DIV/0!"            # openpyxl stores error codes as error cells
ws["E1"] = datetime.date(2024, 1, 5)
ws["E1"].number_format = "yyyy-mm-dd"
ws["F1"] = datetime.datetime(2024, 2, 29, 13, 30, 5)
ws["F1"].number_format = "yyyy-mm-dd hh:mm:ss"
ws["G1"] = datetime.time(8, 15)
ws["G1"].number_format = "hh:mm"
ws["H1"] = datetime.date(2024, 3, 8)
ws["H1"].number_format = 'yyyy"年"m"月"d"日"'
ws["I1"] = "=B1*2"               # no cached result: openpyxl cannot calculate
ws["A2"] = "0012"
ws["B2"] = -3
ws["C2"] = False
ws["D2"] = 45296                 # a number, though it would be a date
ws.merge_cells("A4:C4")
ws["A4"] = "合并"
h = wb.create_sheet("隐藏")
h.sheet_state = "hidden"
h["B3"] = "x"
v = wb.create_sheet("深藏")
v.sheet_state = "veryHidden"
wb.create_sheet("空")
wb.create_chartsheet("图表")
wb.save(path("openpyxl.xlsx"))

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "S"
for row, (value, fmt) in enumerate([(2e19, "General"), (0, "yyyy-mm-dd"), (0.25, "yyyy-mm-dd hh:mm"),
                                    (45296, "yyyy-mm-dd"), (45296.5, "h:mm")], start=1):
    ws.cell(row=row, column=1, value=value).number_format = fmt
wb.save(path("serials.xlsx"))

wb = openpyxl.Workbook()
wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws["A1"] = datetime.date(2024, 1, 5)
ws["A1"].number_format = "yyyy-mm-dd"
ws["A2"] = datetime.date(1904, 1, 1)
ws["A2"].number_format = "yyyy-mm-dd"
wb.save(path("date1904.xlsx"))

# ---- xlsx parts written by hand, as Excel writes them -----------------------
CT = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % R)
WB = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="%s"><workbookPr/><sheets><sheet name="Excel" sheetId="1" r:id="rId1"/></sheets></workbook>' % R)
WB_RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
           '<Relationship Id="rId2" Type="%s/sharedStrings" Target="/xl/sharedStrings.xml"/>'
           '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/></Relationships>' % (R, R, R))
SST = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">'
       '<si><t>衬衫</t></si>'
       '<si><r><rPr><b/></rPr><t>粗体</t></r><r><t xml:space="preserve"> 和普通</t></r>'
       '<rPh sb="0" eb="2"><t>CUTI</t></rPh><phoneticPr fontId="1"/></si>'
       '<si><t>第一行_x000D_\n第二行 _x005F_x0041_</t></si></sst>')
# Styles: 0 general, 1 the Chinese built-in date 31, 2 the Chinese built-in
# time 32, 3 a custom elapsed time, 4 a custom date and time.
STYLES = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<numFmts count="2"><numFmt numFmtId="176" formatCode="[h]:mm:ss"/>'
          '<numFmt numFmtId="177" formatCode="yyyy/m/d\\ h:mm;@"/></numFmts>'
          '<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>'
          '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="31" applyNumberFormat="1"/>'
          '<xf numFmtId="32" applyNumberFormat="1"/><xf numFmtId="176"/><xf numFmtId="177"/></cellXfs>'
          '<dxfs count="1"><dxf><numFmt numFmtId="14" formatCode="yyyy-mm-dd"/></dxf></dxfs></styleSheet>')
SHEET = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
         '<sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
         '<c r="D1" t="inlineStr"><is><t>内嵌</t></is></c><c r="E1" s="1"><v>45296</v></c>'
         '<c r="F1" s="2"><v>0.5625</v></c><c r="G1" s="3"><v>1.5</v></c><c r="H1" s="4"><v>45296.75</v></c></row>'
         '<row r="2"><c r="A2"><f>1+1</f><v>2</v></c><c r="B2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
         '<c r="C2" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="D2" t="b"><f>1&gt;0</f><v>1</v></c>'
         '<c r="E2"><f t="shared" ref="E2:E3" si="0">A2*2</f><v>4</v></c><c r="F2" s="1"/></row>'
         '<row r="3"><c r="E3"><f t="shared" si="0"/><v>6</v></c></row>'
         '<row><c><v>7</v></c><c t="d"><v>2024-05-06T07:08:09</v></c></row>'
         '</sheetData><mergeCells count="1"><mergeCell ref="A5:B6"/></mergeCells></worksheet>')


def write_zip(name, parts):
    with zipfile.ZipFile(path(name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, data in parts:
            z.writestr(part, data)


KINDS_WB = WB.replace('<sheet name="Excel" sheetId="1" r:id="rId1"/>',
                      '<sheet name="数据" sheetId="1" r:id="rId1"/><sheet name="宏表" sheetId="2" r:id="rId4"/>'
                      '<sheet name="对话框" sheetId="3" r:id="rId5"/>')
KINDS_RELS = WB_RELS.replace('</Relationships>',
                             '<Relationship Id="rId4" Type="http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet" '
                             'Target="macrosheets/sheet1.xml"/>'
                             '<Relationship Id="rId5" Type="%s/dialogsheet" Target="dialogsheets/sheet1.xml"/>'
                             '</Relationships>' % R)
EXCEL_PARTS = [("[Content_Types].xml", CT), ("_rels/.rels", ROOT_RELS), ("xl/workbook.xml", WB),
               ("xl/_rels/workbook.xml.rels", WB_RELS), ("xl/sharedStrings.xml", SST),
               ("xl/styles.xml", STYLES), ("xl/worksheets/sheet1.xml", SHEET)]
write_zip("excel_like.xlsx", EXCEL_PARTS)
write_zip("sheet_kinds.xlsx", [p if p[0] != "xl/workbook.xml" else (p[0], KINDS_WB) for p in EXCEL_PARTS
                               if p[0] != "xl/_rels/workbook.xml.rels"]
          + [("xl/_rels/workbook.xml.rels", KINDS_RELS), ("xl/macrosheets/sheet1.xml", SHEET),
             ("xl/dialogsheets/sheet1.xml", SHEET)])

# A sheet part far larger inflated than packed (a zip bomb in small).
bomb = SHEET.replace("<sheetData>", "<sheetData>" + " " * (4 << 20))
write_zip("bomb.xlsx", [p if p[0] != "xl/worksheets/sheet1.xml" else (p[0], bomb) for p in EXCEL_PARTS])
# A shared-string index beyond the table.
write_zip("bad_index.xlsx", [p if p[0] != "xl/worksheets/sheet1.xml" else (p[0], SHEET.replace("<v>2</v></c>", "<v>9</v></c>", 1))
                             for p in EXCEL_PARTS])
# The same below the first rows: read in part the sheet passes, read whole it is refused.
write_zip("late_bad_index.xlsx", [p if p[0] != "xl/worksheets/sheet1.xml" else
                                  (p[0], SHEET.replace('<row><c><v>7</v></c>', '<row><c t="s"><v>9</v></c>', 1))
                                  for p in EXCEL_PARTS])
# A sheet whose XML breaks off.
write_zip("bad_xml.xlsx", [p if p[0] != "xl/worksheets/sheet1.xml" else (p[0], SHEET[:len(SHEET) // 2])
                           for p in EXCEL_PARTS])
# An entity declaration is no part of a workbook.
write_zip("dtd.xlsx", [p if p[0] != "xl/sharedStrings.xml" else
                       (p[0], SST.replace('<sst ', '<!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">]><sst ', 1))
                       for p in EXCEL_PARTS])

with open(path("openpyxl.xlsx"), "rb") as f:
    data = f.read()
with open(path("truncated.xlsx"), "wb") as f:
    f.write(data[:len(data) // 2])
# The packed bytes of the first sheet changed: its checksum no longer matches.
with zipfile.ZipFile(path("openpyxl.xlsx")) as z:
    info = z.getinfo("xl/worksheets/sheet1.xml")
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
corrupt = bytearray(data)
for i in range(start + 10, start + 40):
    corrupt[i] ^= 0x5A
with open(path("corrupt.xlsx"), "wb") as f:
    f.write(bytes(corrupt))
with open(path("notexcel.xlsx"), "wb") as f:
    f.write("货号,品名\r\n".encode("gbk"))

# ---- xls by xlwt ------------------------------------------------------------
# xlwt writes formulas without a result; these cells get one, as Excel saves it.
CACHED = {}
_orig = xlwt.Cell.FormulaCell.get_biff_data


def _with_result(self):
    rec = bytearray(_orig(self))
    res = CACHED.get((self.rowx, self.colx))
    if res is None:
        return bytes(rec)
    kind, value = res
    if kind == "number":
        rec[10:18] = struct.pack("<d", value)
        return bytes(rec)
    if kind == "text":
        rec[10:18] = bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])
        s = value.encode("utf-16-le")
        body = struct.pack("<HB", len(value), 1) + s
        return bytes(rec) + struct.pack("<HH", 0x0207, len(body)) + body
    code = {"bool": 1, "error": 2}[kind]
    rec[10:18] = bytes([code, 0, value, 0, 0, 0, 0xFF, 0xFF])
    return bytes(rec)


xlwt.Cell.FormulaCell.get_biff_data = _with_result

w = xlwt.Workbook(encoding="utf-8")
s = w.add_sheet("货品")
s.write(0, 0, "货号")
s.write(0, 1, 12.5)
s.write(0, 2, True)
s.row(0).set_cell_error(3, 0x2A)   # #N/A
s.write(0, 4, datetime.date(2024, 1, 5), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
s.write(0, 5, datetime.datetime(2024, 2, 29, 13, 30, 5), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss"))
s.write(0, 6, datetime.time(8, 15), xlwt.easyxf(num_format_str="h:mm"))
s.write(1, 0, "0012")
s.write(1, 1, -3)                 # an RK number
s.write(1, 2, 123456789)
s.write(1, 3, 0.1)                # a float that RK cannot hold
for c in range(4, 8):             # adjacent RK numbers: one MULRK record
    s.write(1, c, c * 100)
s.write(2, 0, xlwt.Formula("B1*2"))
CACHED[(2, 0)] = ("number", 25.0)
s.write(2, 1, xlwt.Formula('"a"&"b"'))
CACHED[(2, 1)] = ("text", "ab字")
s.write(2, 2, xlwt.Formula("B1>1"))
CACHED[(2, 2)] = ("bool", 1)
s.write(2, 3, xlwt.Formula("1/0"))
CACHED[(2, 3)] = ("error", 0x07)
s.write(2, 4, xlwt.Formula("B1+1"))   # no result saved
long_text = "长" * 5000 + "end"         # 10 KB: split over CONTINUE inside its characters
s.write(3, 0, long_text)
s.write_merge(4, 5, 0, 2, "合并")
for r in range(6, 606):              # enough strings that the table spans CONTINUE records
    s.write(r, 0, "货品名称%d号abc" % r)
hs = w.add_sheet("隐藏")
hs.visibility = 1
hs.write(0, 0, "x")
vs = w.add_sheet("深藏")
vs.visibility = 2
w.add_sheet("空")
w.save(path("xlwt.xls"))

# A text of the string table split over two CONTINUE records with an empty
# CONTINUE record between them.
_orig_sst = xlwt.BIFFRecords.SharedStringTable.get_biff_record
EMPTY_CONTINUE = [False]


def _sst_with_empty_continue(self):
    data = _orig_sst(self)
    if not EMPTY_CONTINUE[0]:
        return data
    first_len = struct.unpack_from("<H", data, 2)[0]
    at = 4 + first_len
    assert data[at:at + 2] == b"\x3c\x00"
    return data[:at] + b"\x3c\x00\x00\x00" + data[at:]


xlwt.BIFFRecords.SharedStringTable.get_biff_record = _sst_with_empty_continue
EMPTY_CONTINUE[0] = True
w = xlwt.Workbook(encoding="utf-8")
s = w.add_sheet("S")
s.write(0, 0, long_text)
s.write(1, 0, "后")
w.save(path("empty_continue.xls"))
EMPTY_CONTINUE[0] = False

# Built-in formats that depend on the country, serials below a day, and
# numbers that need an exponent. xlwt knows no ids 50 to 58 by name: these
# stand for them.
_orig_styles = xlwt.Style.StyleCollection.__init__


def _styles_with_builtins(self, *args):
    _orig_styles(self, *args)
    for fid in (34, 56):
        self._num_formats["builtin %d" % fid] = fid


xlwt.Style.StyleCollection.__init__ = _styles_with_builtins
for country, name in ((81, "japan.xls"), (None, "china.xls")):
    w = xlwt.Workbook(encoding="utf-8")
    w.country_code = country
    s = w.add_sheet("S")
    for row, (value, fmt) in enumerate([(45296, "builtin 56"), (0.5, "builtin 56"), (45296.75, "builtin 34"),
                                        (2e19, "general"), (12345678901234567890, "general"),
                                        (-2.5e20, "general"),
                                        (0, "yyyy-mm-dd"), (0.25, "yyyy-mm-dd hh:mm"), (45296, "yyyy-mm-dd"),
                                        (45296.5, "h:mm")]):
        s.write(row, 0, value, xlwt.easyxf(num_format_str=fmt))
    w.save(path(name))
xlwt.Style.StyleCollection.__init__ = _orig_styles

# Sheets that are not worksheets: an Excel 4 macro sheet and a dialog sheet.
_orig_bound = xlwt.BIFFRecords.BoundSheetRecord.__init__


def _macro_bound(self, stream_pos, visibility, sheetname, encoding="ascii"):
    _orig_bound(self, stream_pos, visibility, sheetname, encoding)
    if sheetname == "宏表":
        self._rec_data = self._rec_data[:5] + b"\x01" + self._rec_data[6:]


_orig_wsbool = xlwt.Worksheet._Worksheet__wsbool_rec


def _dialog_wsbool(self):
    rec = _orig_wsbool(self)
    if self.name == "对话框":
        rec = rec[:4] + bytes([rec[4] | 0x10]) + rec[5:]
    return rec


xlwt.BIFFRecords.BoundSheetRecord.__init__ = _macro_bound
xlwt.Worksheet._Worksheet__wsbool_rec = _dialog_wsbool
w = xlwt.Workbook(encoding="utf-8")
for sheet in ("数据", "宏表", "对话框"):
    w.add_sheet(sheet).write(0, 0, sheet)
w.save(path("sheet_kinds.xls"))
xlwt.BIFFRecords.BoundSheetRecord.__init__ = _orig_bound
xlwt.Worksheet._Worksheet__wsbool_rec = _orig_wsbool

w = xlwt.Workbook()
w.dates_1904 = True
s = w.add_sheet("S")
s.write(0, 0, datetime.date(2024, 1, 5), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
w.save(path("date1904.xls"))

with open(path("xlwt.xls"), "rb") as f:
    xls = f.read()
with open(path("truncated.xls"), "wb") as f:
    f.write(xls[:len(xls) // 2])


def patched(name, old, new, count=1):
    assert xls.count(old) >= 1, name
    with open(path(name), "wb") as f:
        f.write(xls.replace(old, new, count))


# INTERFACEHDR turned into FILEPASS: the workbook is encrypted.
patched("encrypted.xls", b"\xe1\x00\x02\x00\xb0\x04", b"\x2f\x00\x02\x00\xb0\x04")
name = "Workbook".encode("utf-16-le") + b"\0\0"
entry = xls.index(name)


def renamed(data, new):
    """The compound file with its Workbook stream under another name."""
    out = bytearray(data)
    at = out.index(name)
    new_name = new.encode("utf-16-le") + b"\0\0"
    out[at:at + 64] = new_name + b"\0" * (64 - len(new_name))
    out[at + 0x40:at + 0x42] = struct.pack("<H", len(new_name))
    return bytes(out)


# Renamed as an encrypted package is, by a password-protected .xlsx.
with open(path("encrypted.xlsx"), "wb") as f:
    f.write(renamed(xls, "EncryptedPackage"))
# BIFF8 in a stream named as Excel 95 names it, as some report writers save it.
with open(path("book_stream.xls"), "wb") as f:
    f.write(renamed(xls, "BOOK"))
with open(path("book_biff5.xls"), "wb") as f:
    f.write(renamed(xls.replace(b"\x09\x08\x10\x00\x00\x06", b"\x09\x08\x10\x00\x00\x05", 1), "Book"))
# Excel 2, 3 and 4 worksheets: a bare record stream, no compound file.
for version, bof in (("biff2", b"\x09\x00\x04\x00\x02\x00\x10\x00"),
                     ("biff3", b"\x09\x02\x06\x00\x00\x00\x10\x00\x00\x00"),
                     ("biff4", b"\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00")):
    with open(path(version + ".xls"), "wb") as f:
        f.write(bof + b"\x0a\x00\x00\x00")
# The Workbook stream's first sector made to point at itself: a cycle.
sector_shift = struct.unpack_from("<H", xls, 0x1E)[0]
size = 1 << sector_shift
first_fat = struct.unpack_from("<I", xls, 0x4C)[0]
start = struct.unpack_from("<I", xls, entry + 0x74)[0]
cyc = bytearray(xls)
struct.pack_into("<I", cyc, (first_fat + 1) * size + 4 * start, start)
with open(path("cycle.xls"), "wb") as f:
    f.write(bytes(cyc))
# A BIFF8 stream is announced but a BIFF5 one follows.
patched("biff5.xls", b"\x09\x08\x10\x00\x00\x06", b"\x09\x08\x10\x00\x00\x05")
