#!/usr/bin/env python3
"""Writes printer/reports/templates/FirstGradReport.vrt, the first
calibration control report: up to ten chromatograms, the two calibration
gases, and either the table pair of the natural-gas methods or the mean-area
table of the volume method. Run from the source root."""
import json, os, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gradreport import BOLD, COMP, FONT, HEAD_FILL, W, band, cell, data, memo, results, table, title_bands

N = "Компонент"
# Table pair of the natural-gas methods (block GradAllVariant).
MAIN_TABLES = [[
    (N, 150, "szNameComp", None),
    ("Отн. СКО площадей ГСО-1, %", 130, "szRelSKO1", "bFlag_SelectRelSKO1"),
    ("Норматив отн. СКО, %", 110, "szNormRelSKO1", None),
    ("Отн. СКО площадей ГСО-2, %", 130, "szRelSKO2", "bFlag_SelectRelSKO2"),
    ("Норматив отн. СКО, %", 110, "szNormRelSKO2", None)], [
    (N, 150, "szNameComp", None),
    ("Размах молярных долей 1, %", 130, "szRangeConcMol1", "bFlag_GradMolRange1"),
    ("Норматив размаха, %", 110, "szNormConcMol1", None),
    ("Размах молярных долей 2, %", 130, "szRangeConcMol2", "bFlag_GradMolRange2"),
    ("Норматив размаха, %", 110, "szNormConcMol2", None)]]
# The mean areas of the volume method (block GradFr_15152_DataSet).
FR_TABLES = [[
    (N, 150, "szNameComp", None),
    ("Площадь средняя", 120, "szRangeConcMol1", "bFlag_SelectRelSKO1"),
    ("Относительное СКО площади,  %", 130, "szRelSKO1", "bFlag_SelectRelSKO1"),
    ("Норматив относительного СКО, %", 150, "szNormRelSKO1", None)]]


def first_page():
    bands = title_bands()
    bands.append(data("TitleRTFBand", "Печать титутльного RTF", 4,
                      [{"type": "rich", "name": "Rich1", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    bands.append(band("HeadingBand", 36, [memo("HeadingMemo", 0, 4, W, 30,
                                              "Контроль первичной градуировки по [ZUV]",
                                              {"name": "Arial", "size": 11, "style": "b"}, align="center",
                                              autoHeight=True)]))
    bands.append(band("PathBand", 20, [memo("PathLabel", 0, 0, 50, 18, "Путь:", BOLD),
                                        memo("PathMemo", 50, 0, W - 50, 18, "[ChromPath]", wrap=False)]))
    chrom_head = band("ChromHeader", 20, [cell("ChromHead1", 0, 40, "№", head=True),
                                          cell("ChromHead2", 40, 400, "Хроматограмма", head=True),
                                          cell("ChromHead3", 440, 119, "Дата", head=True),
                                          cell("ChromHead4", 559, W - 559, "Время", head=True)], kind="header")
    bands.append(data("ChromListBand", "Список хроматограмм", 20, [
        cell("ChromNo", 0, 40, "[Line#]"),
        dict(cell("ChromName", 40, 400, "[szNameFileChrom]"), align="left"),
        cell("ChromDate", 440, 119, "[szNameFileChromDate]"),
        cell("ChromTime", 559, W - 559, "[szNameFileChromTime]")], headers=[chrom_head]))
    for i in (1, 2):
        bands.append(band("GradMix%dBand" % i, 26 if i == 1 else 20, [
            memo("GradMix%dLabel" % i, 0, 6 if i == 1 else 0, 260, 20, "[NameGrad] %d" % i, BOLD, "LTRB",
                 fill=HEAD_FILL),
            memo("GradMix%dMemo" % i, 260, 6 if i == 1 else 0, W - 260, 20, "[szNameFileGrad%d]" % i, FONT,
                 "LTRB")]))
    bands.append(data("CommentBand", "Комментарии", 24, [
        memo("CommentLabel", 0, 6, 150, 18, "Комментарии:", BOLD),
        memo("Memo3", 150, 6, W - 150, 18, "", autoHeight=True)]))
    bands.append(results("FirstMain", "Градуировка_основная",
                         [table("FirstMainT%d" % (i + 1), t) for i, t in enumerate(MAIN_TABLES)]))
    bands.append(results("FirstFr15152", "Градуировка-ФР15512",
                         [table("FirstFr15152T%d" % (i + 1), t) for i, t in enumerate(FR_TABLES)]))
    bands.append(data("AllResultBand", "AllGostResult", 26, [
        memo("Memo24", 0, 6, W, 20, "", BOLD,
             highlight={"flag": "bFlag_Correct", "fill": "transparent", "color": "#ff0000"}, autoHeight=True)]))
    bands.append(data("RemarkBand", "Remark", 24, [
        memo("RemarkLabel", 0, 6, 150, 18, "Замечания:", BOLD),
        memo("Memo12", 150, 6, W - 150, 18, "", autoHeight=True)]))
    bands.append(band("OperatorBand", 30, [memo("OperatorMemo", 0, 8, W, 20, "Оператор: [szNameMan]", BOLD)]))
    bands.append(data("EndRTFBand", "Печать концевого RTF", 4,
                      [{"type": "rich", "name": "Rich2", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    return {"name": "FirstGradPage", "paper": "A4", "orientation": "portrait",
            "margins": [19.8, 10.6, 7.9, 7.9], "bands": bands}


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("ChromListDataSet", "Список хроматограмм", 10),
    ("GradAllVariant", "Градуировка_основная", 1), ("GradFr_15152_DataSet", "Градуировка-ФР15512", 1),
    ("CommentDataSet", "Комментарии", 1), ("AllResultDataSet", "AllGostResult", 1), ("RemarkDataSet", "Remark", 1),
    ("TitlePrintDataSet", "Печать титутльного RTF", 1), ("EndPrintDataSet", "Печать концевого RTF", 1)]


def main():
    doc = {"format": "vestra-report-template/1", "name": "FirstGradReport",
           "datasets": [{"name": n, "userName": u, "records": r} for n, u, r in DATASETS],
           "variables": {}, "pages": [first_page()]}
    text = json.dumps(doc, ensure_ascii=False)
    names = sorted(set(re.findall(r"\[([A-Za-z_][A-Za-z0-9_]*)\]", text)) -
                   {"Date", "Time", "PAGE", "TOTALPAGES", "Line"})
    for n in names:
        doc["variables"][n] = "''"
    doc["variables"]["NameGrad"] = "'Поверочная газовая смесь'"
    with open("printer/reports/templates/FirstGradReport.vrt", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
