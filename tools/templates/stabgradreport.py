#!/usr/bin/env python3
"""Writes printer/reports/templates/StabGradReport.vrt, the calibration
stability control report. Run from the source root."""
import json, os, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gradreport import BOLD, COMP, FONT, HEAD_FILL, W, band, cell, data, memo, table, title_bands


def stab_page():
    bands = title_bands()
    bands.append(data("TitleRTFBand", "Печать титутльного RTF", 4,
                      [{"type": "rich", "name": "Rich1", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    bands.append(band("HeadingBand", 36, [memo("HeadingMemo", 0, 4, W, 30,
                                              "Контроль  стабильности градуировки по [ZUV]",
                                              {"name": "Arial", "size": 11, "style": "b"}, align="center",
                                              autoHeight=True)]))
    bands.append(band("PathBand", 20, [memo("PathLabel", 0, 0, 50, 18, "Путь:", BOLD),
                                        memo("PathMemo", 50, 0, W - 50, 18, "[ChromPath]", wrap=False)]))
    bands.append(band("ChromHeader", 20, [cell("ChromHead1", 0, 40, "№", head=True),
                                          cell("ChromHead2", 40, 400, "Хроматограмма", head=True),
                                          cell("ChromHead3", 440, 119, "Дата", head=True),
                                          cell("ChromHead4", 559, W - 559, "Время", head=True)]))
    bands.append(band("ChromBand", 20, [cell("ChromNo", 0, 40, "1"),
                                        dict(cell("ChromName", 40, 400, "[szNameFileChrom]"), align="left"),
                                        cell("ChromDate", 440, 119, "[dtDate]"),
                                        cell("ChromTime", 559, W - 559, "[dtTime]")]))
    bands.append(data("GradMixBand", "Градуировка -  поверочная смесь", 26, [
        memo("GradMixLabel", 0, 6, 260, 20, "Поверочная газовая смесь", BOLD, "LTRB", fill=HEAD_FILL),
        memo("GradMixMemo", 260, 6, W - 260, 20, "[szNameFileGrad]", FONT, "LTRB")]))
    bands.append(data("CommentBand", "Комментарии", 24, [
        memo("CommentLabel", 0, 6, 150, 18, "Комментарии:", BOLD),
        memo("Memo3", 150, 6, W - 150, 18, "", autoHeight=True)]))
    bands.append(band("ResultTitle", 22, [memo("ResultTitleMemo", 0, 2, W, 20, "Результаты расчета", BOLD)]))
    bands.append(table("Stab", [
        ("Компонент", 150, "szNameComp", None), ("Концентрация обьемная доля,  %", 130, "szConc", None),
        ("Концентрация ГСО,  %", 130, "szConcGCO", None),
        ("Относительный\r\nразмах, %", 130, "szRelRangeConc", "bFlag_RelRange"),
        ("Норматив относит.\r\nразмаха, %", 130, "szNormRelConc", None)]))
    bands.append(data("AllResultBand", "AllGostResult", 26, [
        memo("Memo24", 0, 6, W, 20, "", BOLD,
             highlight={"flag": "bFlag_Control", "fill": "transparent", "color": "#ff0000"}, autoHeight=True)]))
    bands.append(data("RemarkBand", "Remark", 24, [
        memo("RemarkLabel", 0, 6, 150, 18, "Замечания:", BOLD),
        memo("Memo12", 150, 6, W - 150, 18, "", autoHeight=True)]))
    bands.append(band("OperatorBand", 30, [memo("OperatorMemo", 0, 8, W, 20, "Оператор: [szNameMan]", BOLD)]))
    bands.append(data("EndRTFBand", "Печать концевого RTF", 4,
                      [{"type": "rich", "name": "Rich2", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    return {"name": "StabGradPage", "paper": "A4", "orientation": "portrait",
            "margins": [19.8, 10.6, 7.9, 7.9], "bands": bands}


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("Grad_GradMix", "Градуировка -  поверочная смесь", 1),
    ("CommentDataSet", "Комментарии", 1), ("AllResultDataSet", "AllGostResult", 1), ("RemarkDataSet", "Remark", 1),
    ("TitlePrintDataSet", "Печать титутльного RTF", 1), ("EndPrintDataSet", "Печать концевого RTF", 1)]


def main():
    doc = {"format": "vestra-report-template/1", "name": "StabGradReport",
           "datasets": [{"name": n, "userName": u, "records": r} for n, u, r in DATASETS],
           "variables": {}, "pages": [stab_page()]}
    text = json.dumps(doc, ensure_ascii=False)
    names = sorted(set(re.findall(r"\[([A-Za-z_][A-Za-z0-9_]*)\]", text)) -
                   {"Date", "Time", "PAGE", "TOTALPAGES", "Line"})
    for n in names:
        doc["variables"][n] = "''"
    with open("printer/reports/templates/StabGradReport.vrt", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
