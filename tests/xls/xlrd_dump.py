"""Dumps a BIFF2 workbook as python3-xlrd reads it, one fact per line, so the
C++ tests can compare what an independent reader sees.

Lines:
  cell <row> <col> <type> <value> | font=<face>,<points>,<bold> fmt=<picture> border=<l><r><t><b> align=<n>
  width <col> <width in 1/256 characters>
  break <row>
  records <name> <count>     (record kinds as xlrd names them)
Rows and columns are 1-based, as the kit counts them.
"""
import io
import sys

import xlrd

TYPES = {
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "bool",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    out = []
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            fmt = book.format_map[xf.format_key].format_str
            b = xf.border
            edges = "".join(
                "1" if getattr(b, side + "_line_style") else "0"
                for side in ("left", "right", "top", "bottom"))
            value = cell.value
            if isinstance(value, str):
                value = value.encode("cp1252").hex()
            elif isinstance(value, float):
                value = repr(value)
            out.append("cell %d %d %s %s | font=%s,%g,%d fmt=%s border=%s align=%d" % (
                r + 1, c + 1, TYPES[cell.ctype], value, font.name, font.height / 20.0,
                font.bold, fmt, edges, xf.alignment.hor_align))
    for c, info in sorted(sheet.colinfo_map.items()):
        out.append("width %d %d" % (c + 1, info.width))
    for row, _, _ in sheet.horizontal_page_breaks:
        out.append("break %d" % (row + 1))
    counts = io.StringIO()
    xlrd.count_records(path, counts)
    for line in counts.getvalue().splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0].isdigit():
            out.append("records %s %s" % (parts[1], parts[0]))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
