#!/usr/bin/env python3
"""Writes printer/reports/templates/FirstGradReport.vrt, the first
calibration control report: up to ten chromatograms, the two calibration
gases, and either the table pair of the natural-gas methods or the mean-area
table of the volume method. Run from the source root."""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reportgen import (BOLD, COMP, FONT, HEAD_FILL, TAIL_DATASETS, W, a4_page, band, cell, chrom_header, comment_band,
                       data, head_bands, memo, results, table, tail_bands, write_template)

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
    bands = head_bands("Контроль первичной градуировки по [ZUV]")
    chrom_head = chrom_header(kind="header")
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
    bands.append(comment_band())
    bands.append(results("FirstMain", "Градуировка_основная",
                         [table("FirstMainT%d" % (i + 1), t) for i, t in enumerate(MAIN_TABLES)]))
    bands.append(results("FirstFr15152", "Градуировка-ФР15512",
                         [table("FirstFr15152T%d" % (i + 1), t) for i, t in enumerate(FR_TABLES)]))
    bands.extend(tail_bands("bFlag_Correct"))
    return a4_page("FirstGradPage", bands)


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("ChromListDataSet", "Список хроматограмм", 10),
    ("GradAllVariant", "Градуировка_основная", 1), ("GradFr_15152_DataSet", "Градуировка-ФР15512", 1)] + TAIL_DATASETS


def main():
    write_template("FirstGradReport", DATASETS, [first_page()], {"NameGrad": "'Поверочная газовая смесь'"})


if __name__ == "__main__":
    main()
