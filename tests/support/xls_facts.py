"""Reads a workbook back for the receivables tests, one fact per line.

  cell <row> <col> <type> <value> | font=<face>,<points>,<bold> fmt=<picture> border=<lrtb> align=<n>
  formula <row> <col> <formula in A1 notation>
  break <row>
  header <text> / footer <text>
  width <col> <characters>

Cells, fonts, formats, borders, widths and page breaks as python3-xlrd reads
them; formulas, header and footer from the file's own records (xlrd shows a
formula cell by its stored result only). Rows and columns count from 1.
"""
import struct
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


def number(v):
    if float(v).is_integer():
        return str(int(v))
    return repr(float(v))


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def decode(tokens):
    stack = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        i += 1
        if t in (0x03, 0x04, 0x05, 0x06):
            b = stack.pop()
            a = stack.pop()
            stack.append(a + "+-*/"[t - 3] + b)
        elif t == 0x15:
            stack.append("(" + stack.pop() + ")")
        elif t == 0x1E:
            stack.append(str(struct.unpack_from("<H", tokens, i)[0]))
            i += 2
        elif t == 0x1F:
            stack.append(number(struct.unpack_from("<d", tokens, i)[0]))
            i += 8
        elif t in (0x24, 0x44, 0x64):
            row, col = struct.unpack_from("<HB", tokens, i)
            stack.append("%s%d" % (col_name(col), (row & 0x3FFF) + 1))
            i += 3
        elif t in (0x25, 0x45, 0x65):
            r1, r2, c1, c2 = struct.unpack_from("<HHBB", tokens, i)
            stack.append("%s%d:%s%d" % (col_name(c1), (r1 & 0x3FFF) + 1, col_name(c2), (r2 & 0x3FFF) + 1))
            i += 6
        elif t in (0x22, 0x42, 0x62):
            argc, fn = tokens[i] & 0x7F, tokens[i + 1]
            i += 2
            args = stack[len(stack) - argc:]
            del stack[len(stack) - argc:]
            stack.append(("SUM" if fn == 4 else "FUNC%d" % fn) + "(" + ",".join(args) + ")")
        else:
            return "?token %#x" % t
    return stack[-1] if len(stack) == 1 else "?unbalanced"


def records(path):
    data = open(path, "rb").read()
    pos = 0
    out = []
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0x0006:  # FORMULA: row, col, 3 attribute bytes, result, flags, size, tokens
            row, col = struct.unpack_from("<HH", body, 0)
            cce = body[16]
            out.append("formula %d %d %s" % (row + 1, col + 1, decode(body[17:17 + cce])))
        elif rid in (0x0014, 0x0015) and size:
            n = body[0]
            out.append("%s %s" % ("header" if rid == 0x14 else "footer",
                                  body[1:1 + n].decode("cp1252")))
    return out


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
            edges = "".join("1" if getattr(b, side + "_line_style") else "0"
                            for side in ("left", "right", "top", "bottom"))
            value = cell.value
            value = number(value) if isinstance(value, float) else value
            face = "%s,%g,%d" % (font.name, font.height / 20.0, font.bold)
            if font.underlined:
                face += ",u"
            out.append("cell %d %d %s %s | font=%s fmt=%s border=%s align=%d" % (
                r + 1, c + 1, TYPES[cell.ctype], value, face, fmt, edges,
                xf.alignment.hor_align))
    for c, info in sorted(sheet.colinfo_map.items()):
        out.append("width %d %s" % (c + 1, number(round(info.width / 256.0, 2))))
    for row, _, _ in sheet.horizontal_page_breaks:
        out.append("break %d" % (row + 1))
    out.extend(records(path))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
