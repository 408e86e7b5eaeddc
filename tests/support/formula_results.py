"""The stored results of a workbook's formula cells, as python3-xlrd reads
them (a program that shows a workbook without recomputing it), one line per
formula cell:

  <file> TAB <row> TAB <col> TAB <kind> TAB <value>

kind: number (value as repr of the float), text (tabs and line ends as
blanks), bool (TRUE or FALSE), error (#DIV/0!, #VALUE!, ...). Rows and
columns count from 1. The formula cells are found in the file's own records
(xlrd shows a formula cell by its result only). A file xlrd cannot read
gives one line "<file> TAB error TAB <complaint>".
"""
import struct
import sys

import xlrd


def formula_cells(path):
    data = open(path, "rb").read()
    pos = 0
    cells = []
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        if rid == 0x0006 and size >= 4:  # FORMULA: row, column, ...
            cells.append(struct.unpack_from("<HH", data, pos + 4))
        pos += 4 + size
    return cells


def flat(s):
    return s.replace("\t", " ").replace("\r", " ").replace("\n", " ")


def main(paths):
    out = []
    for path in paths:
        try:
            sheet = xlrd.open_workbook(path).sheet_by_index(0)
            for row, col in formula_cells(path):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    kind, value = "text", flat(cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    kind, value = "bool", "TRUE" if cell.value else "FALSE"
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    kind, value = "error", xlrd.error_text_from_code.get(cell.value, "#%d" % cell.value)
                elif cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    kind, value = "number", repr(float(cell.value))
                else:
                    kind, value = "empty", ""
                out.append("%s\t%d\t%d\t%s\t%s" % (path, row + 1, col + 1, kind, value))
        except Exception as e:  # reported to the caller, which names the file
            out.append("%s\terror\t%s" % (path, flat(str(e))))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1:])
