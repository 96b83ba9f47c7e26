#!/usr/bin/env python3
"""Writes printer/reports/templates/ACCReport.vrt, the report of measurement
quality control and of acceptability control: the headline of the check,
the chromatograms, the condition lines, the source data, the result table
of the check (and method 8's table of mean values), the verdict and the
remarks. Run from the source root."""
import json, os, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gradreport import BOLD, COMP, FONT, HEAD_FILL, W, band, cell, data, memo, title_bands

BIG = {"name": "Arial", "size": 11, "style": "b"}
RED_CELL = {"fill": "#c0c0c0", "color": "#ff0000"}
RED_TEXT = {"fill": "transparent", "color": "#ff0000"}

ACCURACY = "Контроль качества_AccuracyDataSet"
CONTROL = "Контроль приемлимости"


def result_table(prefix, heads, cols, head_h=40):
    """heads: names of the heading cells; cols: (heading, width, variable,
    flag or None, highlight). One grey heading row, repeated on every page,
    and one row per component; cells are named prefix + "Cell" + column."""
    scale = W / sum(c[1] for c in cols)
    head_cells, cells, x = [], [], 0.0
    for i, (head, width, var, flag, look) in enumerate(cols):
        w = round(width * scale, 1) if i < len(cols) - 1 else round(W - x, 1)
        head_cells.append(cell(heads[i], x, w, head, head_h, True))
        extra = {"highlight": dict(look, flag=flag)} if flag else {}
        c = cell("%sCell%d" % (prefix, i + 1), x, w, "[%s]" % var, **extra)
        if i == 0:
            c["align"] = "left"
        cells.append(c)
        x += w
    return data(prefix + "CompBand", COMP, 20, cells,
                headers=[band(prefix + "CompHeader", head_h, head_cells, kind="header", repeatOnNewPage=True)])


def results_title(name):
    return band(name, 24, [memo(name + "Memo", 0, 4, W, 20, "Результаты расчета", BOLD)])


def source_data():
    """"Исходные данные": the component and its value in analyses 1 and 2;
    with one analysis the second column is hidden and the heading
    "Концентрация" (Memo41) narrows to one column."""
    name_w = W - 300
    head = band("SourceHeader", 64, [
        memo("SourceTitle", 0, 4, W, 20, "Исходные данные", BOLD),
        dict(cell("SourceHead1", 0, name_w, "Название", 40, head=True), top=24),
        dict(cell("Memo41", name_w, 300, "Концентрация", head=True), top=24),
        dict(cell("SourceHead2", name_w, 150, "1", head=True), top=44),
        dict(cell("Memo43", name_w + 150, 150, "2", head=True), top=44)], kind="header", repeatOnNewPage=True)
    row = data("SourceCompBand", COMP, 20, [
        dict(cell("SourceCell1", 0, name_w, "[szNameComp]"), align="left"),
        cell("SourceCell2", name_w, 150, "[szConcBegin1]"),
        cell("Memo37", name_w + 150, 150, "[szConcBegin2]")], headers=[head])
    return data("SourceAccuracyBand", ACCURACY, 0, details=[data("SourceBand", "Исходные данные", 0, details=[row])])


def chrom_row(n):
    return [cell("ChromNo%d" % n, 0, 40, str(n)),
            dict(cell("ChromName%d" % n, 40, 400, "[szNameFileChrom%d]" % n), align="left"),
            cell("ChromDate%d" % n, 440, 119, "[szNameFileChrom%dDate]" % n),
            cell("ChromTime%d" % n, 559, W - 559, "[szNameFileChrom%dTime]" % n)]


def acc_page():
    bands = title_bands()
    bands.append(data("TitleRTFBand", "Печать титутльного RTF", 4,
                      [{"type": "rich", "name": "Rich1", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    # The headline: one of three kinds of quality control, or acceptability.
    heads = []
    for n, (ds, text) in enumerate([
            ("Контроль качества измерений_AccuracyDataSet_Type1", "Контроль качества измерений по [ZUV]"),
            ("Контроль правильности измерений_AccuracyDataSet_Type2", "Контроль правильности измерений по [ZUV]"),
            ("Контроль точности измерений_AccuracyDataSet_Type3", "Контроль точности измерений по [ZUV]")]):
        heads.append(data("HeadingType%dBand" % (n + 1), ds, 36, [
            memo("HeadingMemo%d" % (n + 1), 0, 4, W, 30, text, BIG, align="center", autoHeight=True)]))
    bands.append(data("AccuracyHeadingBand", ACCURACY, 0, details=heads))
    bands.append(data("ControlHeadingBand", CONTROL, 36, [
        memo("ControlHeadingMemo", 0, 4, W, 30, "Контроль приемлимости измерений по [ZUV]", BIG, align="center",
             autoHeight=True)]))
    bands.append(band("PathBand", 20, [memo("PathLabel", 0, 0, 50, 18, "Путь:", BOLD),
                                        memo("PathMemo", 50, 0, W - 50, 18, "[ChromPath]", wrap=False)]))
    bands.append(data("GradMixBand", ACCURACY, 26, [
        memo("GradMixLabel", 0, 0, 260, 20, "Поверочная газовая смесь", BOLD, "LTRB", fill=HEAD_FILL),
        memo("GradMixMemo", 260, 0, W - 260, 20, "[szNameFileGrad]", FONT, "LTRB")]))
    bands.append(band("ChromHeader", 20, [cell("ChromHead1", 0, 40, "№", head=True),
                                          cell("ChromHead2", 40, 400, "Хроматограмма", head=True),
                                          cell("ChromHead3", 440, 119, "Дата", head=True),
                                          cell("ChromHead4", 559, W - 559, "Время", head=True)]))
    bands.append(band("Chrom1Band", 20, chrom_row(1)))
    bands.append(band("MasterData3", 20, chrom_row(2)))
    bands.append(band("GapBand1", 8, []))
    bands.append(data("ConditionBand", "Список строк 1", 20, [
        memo("Memo258", 0, 0, 150, 20, "", BOLD, "LTRB", fill=HEAD_FILL, stretchToBand=True),
        memo("Memo257", 150, 0, W - 150, 20, "", FONT, "LTRB", autoHeight=True)]))
    bands.append(data("CommentBand", "Комментарии", 24, [
        memo("CommentLabel", 0, 6, 150, 18, "Комментарии:", BOLD),
        memo("Memo14", 150, 6, W - 150, 18, "", autoHeight=True)]))
    bands.append(source_data())
    # Quality control: measured against the reference gas.
    bands.append(data("AccuracyResultBand", ACCURACY, 0, details=[
        results_title("AccuracyResultTitle"),
        result_table("Acc", ["CompHeaderMemo_%d" % i for i in range(1, 6)], [
            ("Название", 150, "szNameComp", None, None),
            ("Концентрация, молярн. %", 120, "szConc", "bFlag_NormConc", RED_CELL),
            ("Концентрация ПГС, молярн. %", 120, "szControlConc", "bFlag_NormControlConc", RED_CELL),
            ("Расхождение, %", 120, "szDivergence", "bFlag_NormDivergence", RED_CELL),
            ("Норматив расхождения, %", 120, "szNormDivergence", None, None)])]))
    # Acceptability: the two analyses against each other.
    bands.append(data("ControlResultBand", CONTROL, 0, details=[
        results_title("ControlResultTitle"),
        result_table("Control", ["ControlCompHeaderMemo_%d" % i for i in range(1, 6)], [
            ("Название", 150, "szNameComp", None, None),
            ("Концентрация 1, молярн. %", 120, "szConcBegin1", "bFlag_NormConc1", RED_CELL),
            ("Концентрация 2, молярн. %", 120, "szConcBegin2", "bFlag_NormConc2", RED_CELL),
            ("Расхождение, %", 120, "szDivergence", "bFlag_NormDivergence", RED_CELL),
            ("Норматив расхождения, %", 120, "szNormDivergence", None, None)])]))
    # Method 8: the mean values against the reference gas.
    bands.append(data("Control76Band", "Контроль приемлимости МИ011176", 0, details=[
        band("Control76Gap", 10, []),
        result_table("Control76", ["Control76Head%d" % i for i in range(1, 6)], [
            ("Название", 150, "szNameComp", None, None),
            ("Концентрация , молярн. %", 120, "szConcMiddle", None, None),
            ("Концентрация ПГС, молярн. %", 120, "szControlConc", "bFlag_NormControlConc", RED_TEXT),
            ("Размах молярных долей,%", 120, "szControlDivergence", "bFlag_ControlNormDivergence", RED_TEXT),
            ("Норматив размаха, %", 120, "szControlNormDivergence", None, None)])]))
    bands.append(data("AllResultBand", "AllGostResult", 26, [
        memo("Memo17", 0, 6, W, 20, "", BOLD, highlight=dict(RED_TEXT, flag="bFlag_Correct"), autoHeight=True)]))
    bands.append(data("RemarkBand", "Remark", 24, [
        memo("RemarkLabel", 0, 6, 150, 18, "Замечания:", BOLD),
        memo("Memo1", 150, 6, W - 150, 18, "", autoHeight=True)]))
    bands.append(band("OperatorBand", 30, [memo("OperatorMemo", 0, 8, W, 20, "Оператор: [szNameMan]", BOLD)]))
    bands.append(data("EndRTFBand", "Печать концевого RTF", 4,
                      [{"type": "rich", "name": "Rich2", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    return {"name": "ACCPage", "paper": "A4", "orientation": "portrait",
            "margins": [19.8, 10.6, 7.9, 7.9], "bands": bands}


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("AccuracyDataSet", ACCURACY, 1),
    ("AccuracyDataSet_Type1", "Контроль качества измерений_AccuracyDataSet_Type1", 1),
    ("AccuracyDataSet_Type2", "Контроль правильности измерений_AccuracyDataSet_Type2", 1),
    ("AccuracyDataSet_Type3", "Контроль точности измерений_AccuracyDataSet_Type3", 1),
    ("ControlDataSet", CONTROL, 1), ("ControlMI_01_11_76", "Контроль приемлимости МИ011176", 1),
    ("SourceDataDataSet", "Исходные данные", 1), ("StringDataSet1", "Список строк 1", 5),
    ("CommentDataSet", "Комментарии", 1), ("AllResultDataSet", "AllGostResult", 1), ("RemarkDataSet", "Remark", 1),
    ("TitlePrintDataSet", "Печать титутльного RTF", 1), ("EndPrintDataSet", "Печать концевого RTF", 1)]


def main():
    doc = {"format": "vestra-report-template/1", "name": "ACCReport",
           "datasets": [{"name": n, "userName": u, "records": r} for n, u, r in DATASETS],
           "variables": {}, "pages": [acc_page()]}
    text = json.dumps(doc, ensure_ascii=False)
    names = sorted(set(re.findall(r"\[([A-Za-z_][A-Za-z0-9_]*)\]", text)) -
                   {"Date", "Time", "PAGE", "TOTALPAGES", "Line"})
    for n in names:
        doc["variables"][n] = "''"
    for n in sorted(set(re.findall(r'"flag": "([A-Za-z_0-9]+)"', text))):
        doc["variables"][n] = "False"
    with open("printer/reports/templates/ACCReport.vrt", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
