"""What the report template generators share: the page width and fonts, the
memo, band and cell builders, the title, heading, comment and tail bands of
the control reports, the component tables and the writer of a .vrt file."""
import json, re

W = 678.8
FONT = {"name": "Arial", "size": 9}
BOLD = {"name": "Arial", "size": 9, "style": "b"}
HEAD_FILL = "#ececec"
# The control reports' headline: bold, a 19-pixel font (14.25 pt).
HEADLINE = {"name": "Arial", "size": 14.25, "style": "b"}
COMP = "Компоненты CalcGostCompCalcDataSet"
# The datasets that every control report ends with: the comment, verdict and
# remarks blocks and the title and end RTF pages.
TAIL_DATASETS = [
    ("CommentDataSet", "Комментарии", 1), ("AllResultDataSet", "AllGostResult", 1), ("RemarkDataSet", "Remark", 1),
    ("TitlePrintDataSet", "Печать титутльного RTF", 1), ("EndPrintDataSet", "Печать концевого RTF", 1)]
# A table cell whose flag is set: grey with red text.
RED_CELL = {"fill": "#c0c0c0", "color": "#ff0000"}
# The verdict whose flag is set: red text.
RED_TEXT = {"fill": "transparent", "color": "#ff0000"}


def memo(name, left, top, width, height, text, font=FONT, frame=None, align="left",
         valign="center", **extra):
    o = {"type": "memo", "name": name, "left": left, "top": top, "width": width,
         "height": height, "text": text, "font": font, "align": align, "valign": valign}
    if frame:
        o["frame"] = frame
    o.update(extra)
    return o


def band(name, height, objects, kind="band", **extra):
    b = {"type": kind, "name": name, "height": height, "objects": objects}
    b.update(extra)
    return b


def data(name, dataset, height=0, objects=(), **extra):
    return band(name, height, list(objects), kind="masterData", dataset=dataset, **extra)


def cell(name, left, width, text, height=20, head=False, font=None, **extra):
    # A cell grows with its text (a heading, a two-word name); its row grows
    # with it.
    extra.setdefault("autoHeight", True)
    if head:
        return memo(name, left, 0, width, height, text, font or BOLD, "LTRB", "center", fill=HEAD_FILL, **extra)
    return memo(name, left, 0, width, height, text, font or FONT, "LTRB", "center", **extra)


def rich_band(name, dataset, rich):
    return data(name, dataset, 4, [{"type": "rich", "name": rich, "left": 0, "top": 0, "width": W, "height": 4,
                                    "autoHeight": True}])


def a4_page(name, bands):
    return {"name": name, "paper": "A4", "orientation": "portrait", "margins": [19.8, 10.6, 7.9, 7.9],
            "bands": bands}


def title_bands():
    """The program and page line: the report title and, from the second page
    on, the page header."""
    left = memo("TitleLeft", 0, 0, W / 2, 22, "CorvanixVestra [szVersionProgram]",
                {"name": "Arial", "size": 10, "style": "b"}, fill="#bdbdbd", fillTo="#d9d9d9")
    right = memo("TitleRight", W / 2, 0, W / 2, 22, " [Date]     [Time]    [PAGE#]/[TOTALPAGES]",
                 {"name": "Arial", "size": 10, "style": "b"}, align="right", fill="#d9d9d9", fillTo="#f5f5f5")
    head_l = dict(left, name="HeaderLeft", fill="#d9d9d9")
    head_l.pop("fillTo")
    head_r = dict(right, name="HeaderRight", fill="#d9d9d9")
    head_r.pop("fillTo")
    return [band("ReportTitle", 28, [left, right], kind="reportTitle"),
            band("PageHeader", 28, [head_l, head_r], kind="pageHeader", printOnFirstPage=False)]


def title_rtf_band():
    return rich_band("TitleRTFBand", "Печать титутльного RTF", "Rich1")


def path_band():
    return band("PathBand", 20, [memo("PathLabel", 0, 0, 50, 18, "Путь:", BOLD),
                                 memo("PathMemo", 50, 0, W - 50, 18, "[ChromPath]", wrap=False)])


def head_bands(heading):
    """The title bands, the title RTF, the heading and the path."""
    bands = title_bands()
    bands.append(title_rtf_band())
    bands.append(band("HeadingBand", 36, [memo("HeadingMemo", 0, 4, W, 30, heading,
                                              HEADLINE, align="center",
                                              autoHeight=True)]))
    bands.append(path_band())
    return bands


def chrom_header(**extra):
    return band("ChromHeader", 20, [cell("ChromHead1", 0, 40, "№", head=True),
                                    cell("ChromHead2", 40, 400, "Хроматограмма", head=True),
                                    cell("ChromHead3", 440, 119, "Дата", head=True),
                                    cell("ChromHead4", 559, W - 559, "Время", head=True)], **extra)


def chrom_row(n):
    """The cells of chromatogram n: number, file name, date and time."""
    return [cell("ChromNo%d" % n, 0, 40, str(n)),
            dict(cell("ChromName%d" % n, 40, 400, "[szNameFileChrom%d]" % n), align="left"),
            cell("ChromDate%d" % n, 440, 119, "[szNameFileChrom%dDate]" % n),
            cell("ChromTime%d" % n, 559, W - 559, "[szNameFileChrom%dTime]" % n)]


def comment_band(memo_name="Memo3"):
    return data("CommentBand", "Комментарии", 24, [
        memo("CommentLabel", 0, 6, 150, 18, "Комментарии:", BOLD),
        memo(memo_name, 150, 6, W - 150, 18, "", autoHeight=True)])


def tail_bands(verdict_flag, verdict_memo="Memo24", remark_memo="Memo12"):
    """The verdict (red by its flag), the remarks, the operator and the end RTF."""
    return [data("AllResultBand", "AllGostResult", 26, [
                memo(verdict_memo, 0, 6, W, 20, "", BOLD, highlight=dict(flag=verdict_flag, **RED_TEXT),
                     autoHeight=True)]),
            data("RemarkBand", "Remark", 24, [
                memo("RemarkLabel", 0, 6, 150, 18, "Замечания:", BOLD),
                memo(remark_memo, 150, 6, W - 150, 18, "", autoHeight=True)]),
            operator_band(),
            end_rtf_band()]


def operator_band():
    return band("OperatorBand", 30, [memo("OperatorMemo", 0, 8, W, 20, "Оператор: [szNameMan]", BOLD)])


def end_rtf_band():
    return rich_band("EndRTFBand", "Печать концевого RTF", "Rich2")


def table(prefix, cols, head_h=54, heads=None):
    """cols: (heading, width, variable, flag or None[, look of a set flag,
    RED_CELL by default]). A grey heading row, repeated on every page, and
    one row per component; the heading cells are named `heads` or prefix +
    "Head" + column, the cells prefix + "Cell" + column."""
    scale = W / sum(c[1] for c in cols)
    head_cells, cells, x = [], [], 0.0
    for i, (head, width, var, flag, *look) in enumerate(cols):
        w = round(width * scale, 1) if i < len(cols) - 1 else round(W - x, 1)
        head_name = heads[i] if heads else "%sHead%d" % (prefix, i + 1)
        head_cells.append(cell(head_name, x, w, head, head_h, True))
        extra = {"highlight": dict(flag=flag, **(look[0] if look else RED_CELL))} if flag else {}
        c = cell("%sCell%d" % (prefix, i + 1), x, w, "[%s]" % var, **extra)
        if i == 0:
            c["align"] = "left"
        cells.append(c)
        x += w
    return data(prefix + "CompBand", COMP, 20, cells,
                headers=[band(prefix + "CompHeader", head_h, head_cells, kind="header", repeatOnNewPage=True)])


def results(name, dataset, tables):
    """The result block of a method: its title, then the tables with a gap
    between them."""
    title = band(name + "Title", 22, [memo(name + "TitleMemo", 0, 2, W, 20, "Результаты расчета", BOLD)])
    details = [title]
    for i, t in enumerate(tables):
        if i:
            details.append(band("%sGap%d" % (name, i), 8, []))
        details.append(t)
    return data(name, dataset, 0, details=details)


def write_template(name, datasets, pages, fixed=None, flags=None):
    """Writes printer/reports/templates/<name>.vrt: every bracketed name of
    the pages is a variable, empty ('') but for the `fixed` ones; with
    `flags`, every highlight flag starts with that value. Run from the
    source root."""
    doc = {"format": "vestra-report-template/1", "name": name,
           "datasets": [{"name": n, "userName": u, "records": r} for n, u, r in datasets],
           "variables": {}, "pages": pages}
    text = json.dumps(doc, ensure_ascii=False)
    names = sorted(set(re.findall(r"\[([A-Za-z_][A-Za-z0-9_]*)\]", text)) -
                   {"Date", "Time", "PAGE", "TOTALPAGES", "Line"})
    # Every variable a memo shows starts empty, so that a value the fill
    # leaves unset prints as nothing.
    for n in names:
        doc["variables"][n] = "''"
    if flags is not None:
        for n in sorted(set(re.findall(r'"flag": "([A-Za-z_0-9]+)"', text))):
            doc["variables"][n] = flags
    doc["variables"].update(fixed or {})
    with open("printer/reports/templates/%s.vrt" % name, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")
