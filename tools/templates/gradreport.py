#!/usr/bin/env python3
"""Writes printer/reports/templates/GradReport.vrt, the calibration control
report with its six result blocks (one per family of methods). Run from the
source root."""
import json, re

W = 678.8
FONT = {"name": "Arial", "size": 9}
BOLD = {"name": "Arial", "size": 9, "style": "b"}
HEAD_FILL = "#ececec"
COMP = "Компоненты CalcGostCompCalcDataSet"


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
    if head:
        return memo(name, left, 0, width, height, text, font or BOLD, "LTRB", "center", fill=HEAD_FILL, **extra)
    return memo(name, left, 0, width, height, text, font or FONT, "LTRB", "center", **extra)


def title_bands():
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


def rich_band(name, dataset, rich):
    return data(name, dataset, 4, [{"type": "rich", "name": rich, "left": 0, "top": 0, "width": W, "height": 4,
                                    "autoHeight": True}])


def head_bands(heading):
    """The title bands, the title RTF, the heading and the path."""
    bands = title_bands()
    bands.append(rich_band("TitleRTFBand", "Печать титутльного RTF", "Rich1"))
    bands.append(band("HeadingBand", 36, [memo("HeadingMemo", 0, 4, W, 30, heading,
                                              {"name": "Arial", "size": 11, "style": "b"}, align="center",
                                              autoHeight=True)]))
    bands.append(band("PathBand", 20, [memo("PathLabel", 0, 0, 50, 18, "Путь:", BOLD),
                                        memo("PathMemo", 50, 0, W - 50, 18, "[ChromPath]", wrap=False)]))
    return bands


def chrom_header(**extra):
    return band("ChromHeader", 20, [cell("ChromHead1", 0, 40, "№", head=True),
                                    cell("ChromHead2", 40, 400, "Хроматограмма", head=True),
                                    cell("ChromHead3", 440, 119, "Дата", head=True),
                                    cell("ChromHead4", 559, W - 559, "Время", head=True)], **extra)


def comment_band():
    return data("CommentBand", "Комментарии", 24, [
        memo("CommentLabel", 0, 6, 150, 18, "Комментарии:", BOLD),
        memo("Memo3", 150, 6, W - 150, 18, "", autoHeight=True)])


def tail_bands(verdict_flag):
    """The verdict (red by its flag), the remarks, the operator and the end RTF."""
    return [data("AllResultBand", "AllGostResult", 26, [
                memo("Memo24", 0, 6, W, 20, "", BOLD,
                     highlight={"flag": verdict_flag, "fill": "transparent", "color": "#ff0000"}, autoHeight=True)]),
            data("RemarkBand", "Remark", 24, [
                memo("RemarkLabel", 0, 6, 150, 18, "Замечания:", BOLD),
                memo("Memo12", 150, 6, W - 150, 18, "", autoHeight=True)]),
            band("OperatorBand", 30, [memo("OperatorMemo", 0, 8, W, 20, "Оператор: [szNameMan]", BOLD)]),
            rich_band("EndRTFBand", "Печать концевого RTF", "Rich2")]


def a4_page(name, bands):
    return {"name": name, "paper": "A4", "orientation": "portrait", "margins": [19.8, 10.6, 7.9, 7.9],
            "bands": bands}


def write_template(name, datasets, page, fixed=None):
    """Writes printer/reports/templates/<name>.vrt: every bracketed name of the
    page is a variable, empty but for the `fixed` ones."""
    doc = {"format": "vestra-report-template/1", "name": name,
           "datasets": [{"name": n, "userName": u, "records": r} for n, u, r in datasets],
           "variables": {}, "pages": [page]}
    text = json.dumps(doc, ensure_ascii=False)
    names = sorted(set(re.findall(r"\[([A-Za-z_][A-Za-z0-9_]*)\]", text)) -
                   {"Date", "Time", "PAGE", "TOTALPAGES", "Line"})
    for n in names:
        doc["variables"][n] = "''"
    doc["variables"].update(fixed or {})
    with open("printer/reports/templates/%s.vrt" % name, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def table(prefix, cols, head_h=54):
    """cols: (heading, width, variable, flag or None); a grey heading row and
    one row per component."""
    scale = W / sum(c[1] for c in cols)
    heads, cells, x = [], [], 0.0
    for i, (head, width, var, flag) in enumerate(cols):
        w = round(width * scale, 1) if i < len(cols) - 1 else round(W - x, 1)
        heads.append(cell("%sHead%d" % (prefix, i + 1), x, w, head, head_h, True))
        extra = {"highlight": {"flag": flag, "fill": "#c0c0c0", "color": "#ff0000"}} if flag else {}
        c = cell("%sCell%d" % (prefix, i + 1), x, w, "[%s]" % var, **extra)
        if i == 0:
            c["align"] = "left"
        cells.append(c)
        x += w
    return data(prefix + "CompBand", COMP, 20, cells, headers=[band(prefix + "CompHeader", head_h, heads, kind="header", repeatOnNewPage=True)])


def results(name, dataset, tables):
    title = band(name + "Title", 22, [memo(name + "TitleMemo", 0, 2, W, 20, "Результаты расчета", BOLD)])
    details = [title]
    for i, t in enumerate(tables):
        if i:
            details.append(band("%sGap%d" % (name, i), 8, []))
        details.append(t)
    return data(name, dataset, 0, details=details)


N = "Компонент"
RESULT_PAGES = [
    ("GradMainPage", "Градуировка_основная", [[
        (N, 150, "szNameComp", None), ("Концентрация средняя, молярн. %", 130, "szConcMiddle", None),
        ("СКО, %", 100, "szConcSKO", None), ("Относительное СКО, %", 130, "szConcRelSKO", "bFlag_SelectRelSKO"),
        ("Норматив относительного СКО, %", 130, "szNorm", None)]]),
    ("GasPromPage", "Градуировка-Р Газпром 5.9-2010", [[
        (N, 150, "szNameComp", None), ("Значение К  град\r\n1", 110, "szCoef1", None),
        ("Значение К  град\r\n2", 110, "szCoef2", None), ("Значение К  град\r\n3", 110, "szCoef3", None),
        ("Cреднее", 110, "szConcMiddle", None)], [
        (N, 150, "szNameComp", None), ("Относительный\r\nразмах, %", 150, "szConcRelSKO", "bFlag_SelectRelSKO"),
        ("Норматив относит. размаха, %", 150, "szNorm", None)]]),
    ("GradMZUVPage", "Градуировка-ММВИ", [[
        (N, 150, "szNameComp", None), ("Размах площадей, %", 130, "szConcMiddle", "bFlag_SelectRangeArea"),
        ("Норматив размаха, %", 130, "szNorm", None), ("Молярная\r\nдоля, %", 130, "szConcMol", None)], [
        (N, 150, "szNameComp", None), ("Молярная доля в ГСО, %", 130, "szConcMolGCO", None),
        ("Размах молярных долей, %", 130, "szRangeConcMol", "bFlag_GradMolRange"),
        ("Норматив размаха, %", 130, "szNormConcMol", None)]]),
    ("GradFr14306", "Градуировка-ФР14306", [[
        (N, 150, "szNameComp", None), ("Размах К град, %", 120, "szConcMol", None),
        ("К сред. град", 120, "szConcMolGCO", None),
        ("Относительный\r\nразмах, %", 130, "szRangeConcMol", "bFlag_SelectRelSKO"),
        ("Норматив относит.\r\nразмаха, %", 130, "szNormConcMol", None)]]),
    ("GradMI011186Page", "Градуировка-МИ01_11_76", [[
        (N, 120, "szNameComp", None), ("Концентрация 1, молярн. %", 90, "szCoef1", None),
        ("Концентрация 2, молярн. %", 90, "szCoef2", None), ("Концентрация 3, молярн. %", 90, "szCoef3", None),
        ("Концентрация сред. молярн, %", 95, "szConcMiddle", None),
        ("Отн. стандартное отклонение, %", 95, "szConcRelSKO", "bFlag_SelectRelSKO"),
        ("Норматив отн. стандартного отклонения, %", 100, "szNorm", None)]]),
    ("GradFr15532", "Градуировка-ФР15512", [[
        (N, 120, "szNameComp", None), ("Концентрация 1, объем. %", 90, "szCoef1", None),
        ("Концентрация 2, объем. %", 90, "szCoef2", None), ("Концентрация 3, объем. %", 90, "szCoef3", None),
        ("Концентрация средняя, %", 95, "szConcMiddle", "bFlag_GradMolRange"),
        ("Относительное СКО, %", 95, "szConcRelSKO", "bFlag_SelectRelSKO"),
        ("Норматив отн. СКО, %", 100, "szNorm", None)]]),
]


def grad_page():
    bands = head_bands("Контроль градуировки по [ZUV]")
    bands.append(chrom_header())

    def chrom_row(n):
        return [cell("ChromNo%d" % n, 0, 40, str(n)),
                dict(cell("ChromName%d" % n, 40, 400, "[szNameFileChrom%d]" % n), align="left"),
                cell("ChromDate%d" % n, 440, 119, "[szNameFileChrom%dDate]" % n),
                cell("ChromTime%d" % n, 559, W - 559, "[szNameFileChrom%dTime]" % n)]
    bands.append(band("Chrom1Band", 20, chrom_row(1)))
    bands.append(data("Chrom23Band", "Градуировка -  3 хроматограммы", 40,
                      chrom_row(2) + [dict(o, top=20) for o in chrom_row(3)]))
    bands.append(data("GradMixBand", "Градуировка -  поверочная смесь", 26, [
        memo("GradMixLabel", 0, 6, 260, 20, "[NameGrad]", BOLD, "LTRB", fill=HEAD_FILL),
        memo("GradMixMemo", 260, 6, W - 260, 20, "[szNameFileGrad]", FONT, "LTRB")]))
    bands.append(comment_band())
    for name, ds, tables in RESULT_PAGES:
        bands.append(results(name, ds, [table("%sT%d" % (name, i + 1), t) for i, t in enumerate(tables)]))
    bands.extend(tail_bands("bFlag_Correct"))
    return a4_page("GradPage", bands)


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("ChromListDataSet", "Список хроматограмм", 10),
    ("Grad_3Chrom_DataSet", "Градуировка -  3 хроматограммы", 1),
    ("Grad_GradMix", "Градуировка -  поверочная смесь", 1), ("GradAllVariant", "Градуировка_основная", 1),
    ("Grad_TypeRGasProm59_2010_DataSet", "Градуировка-Р Газпром 5.9-2010", 1),
    ("Grad_Type_MZUV_DataSet", "Градуировка-ММВИ", 1), ("GradFr_14306_DataSet", "Градуировка-ФР14306", 1),
    ("Grad_MI_01_11_76_DataSet", "Градуировка-МИ01_11_76", 1), ("GradFr_15152_DataSet", "Градуировка-ФР15512", 1),
    ("CommentDataSet", "Комментарии", 1), ("AllResultDataSet", "AllGostResult", 1), ("RemarkDataSet", "Remark", 1),
    ("TitlePrintDataSet", "Печать титутльного RTF", 1), ("EndPrintDataSet", "Печать концевого RTF", 1)]


def main():
    write_template("GradReport", DATASETS, grad_page(), {"NameGrad": "'Поверочная газовая смесь'"})


if __name__ == "__main__":
    main()
