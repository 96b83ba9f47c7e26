#!/usr/bin/python3
"""Dumps .xls files as an independent reader (xlrd) sees them, one fact a line:

  sheet <i> <name>
  cell <i> <row> <col> <type> <value>
  style <i> <row> <col> bold=<0|1> italic=<0|1> colour=<n> height=<twips> h=<n> v=<n> wrap=<0|1> format=<code>
  merge <i> <first row> <last row> <first col> <last col>          (inclusive)
  colwidth <i> <col> <width in 1/256 characters>
  rowheight <i> <row> <twips> <custom 0|1>
  printtitles <i> <first row> <last row> <first col> <last col>  (the rows repeated on each page)
  pagebreak <i> <row>                                            (a page begins at the row)

Texts are written with their line breaks as \\n. Usage: xlrd_dump.py FILE...
"""
import sys

import xlrd

TYPES = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_BLANK: "blank"}


def show(value):
    if isinstance(value, float):
        return repr(value)
    return str(value).replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")


def dump(path, out):
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    for i, sheet in enumerate(book.sheets()):
        out.write("sheet %d %s\n" % (i, sheet.name))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                out.write("cell %d %d %d %s %s\n" % (i, r, c, TYPES[cell.ctype], show(cell.value)))
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                fmt = book.format_map[xf.format_key].format_str
                al = xf.alignment
                out.write("style %d %d %d bold=%d italic=%d colour=%d height=%d h=%d v=%d wrap=%d format=%s\n"
                          % (i, r, c, font.bold, font.italic, font.colour_index, font.height,
                             al.hor_align, al.vert_align, al.text_wrapped, fmt))
        for rlo, rhi, clo, chi in sheet.merged_cells:
            out.write("merge %d %d %d %d %d\n" % (i, rlo, rhi - 1, clo, chi - 1))
        for c, info in sorted(sheet.colinfo_map.items()):
            out.write("colwidth %d %d %d\n" % (i, c, info.width))
        for r, info in sorted(sheet.rowinfo_map.items()):
            out.write("rowheight %d %d %d %d\n" % (i, r, info.height, info.height_mismatch))
        for r, _, _ in sheet.horizontal_page_breaks:
            out.write("pagebreak %d %d\n" % (i, r))
    for name in book.name_obj_list:
        if name.name != "Print_Titles" or name.result is None or name.result.kind != xlrd.oREF:
            continue
        for ref in name.result.value:
            sheet_lo, sheet_hi, rlo, rhi, clo, chi = ref.coords
            if sheet_lo == name.scope:
                out.write("printtitles %d %d %d %d %d\n" % (name.scope, rlo, rhi - 1, clo, chi - 1))


if __name__ == "__main__":
    for p in sys.argv[1:]:
        dump(p, sys.stdout)
