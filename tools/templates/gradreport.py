#!/usr/bin/env python3
"""Writes printer/reports/templates/GradReport.vrt, the calibration control
report with its six result blocks (one per family of methods). Run from the
source root."""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reportgen import (BOLD, COMP, FONT, HEAD_FILL, TAIL_DATASETS, W, a4_page, band, chrom_header, chrom_row,
                       comment_band, data, head_bands, memo, results, table, tail_bands, write_template)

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
        (N, 120, "szNameComp", None), ("Концентрация 1, молярн. %", 92, "szCoef1", None),
        ("Концентрация 2, молярн. %", 92, "szCoef2", None), ("Концентрация 3, молярн. %", 92, "szCoef3", None),
        ("Концентрация сред. молярн, %", 92, "szConcMiddle", None),
        ("Отн. стандартное отклонение, %", 98, "szConcRelSKO", "bFlag_SelectRelSKO"),
        ("Норматив отн. стандартного отклонения, %", 94, "szNorm", None)]]),
    ("GradFr15532", "Градуировка-ФР15512", [[
        (N, 120, "szNameComp", None), ("Концентрация 1, объем. %", 92, "szCoef1", None),
        ("Концентрация 2, объем. %", 92, "szCoef2", None), ("Концентрация 3, объем. %", 92, "szCoef3", None),
        ("Концентрация средняя, %", 92, "szConcMiddle", "bFlag_GradMolRange"),
        ("Относительное СКО, %", 98, "szConcRelSKO", "bFlag_SelectRelSKO"),
        ("Норматив отн. СКО, %", 94, "szNorm", None)]]),
]
# Six number columns beside the names: no room for 14 digits at 9 pt, so
# their cells print in 8 pt.
SMALL_NUMBER_PAGES = ("GradMI011186Page", "GradFr15532")


def small_numbers(t):
    for c in t["objects"][1:]:
        c["font"] = {"name": "Arial", "size": 8}
    return t


def grad_page():
    bands = head_bands("Контроль градуировки по [ZUV]")
    bands.append(chrom_header())
    bands.append(band("Chrom1Band", 20, chrom_row(1)))
    bands.append(data("Chrom23Band", "Градуировка -  3 хроматограммы", 40,
                      chrom_row(2) + [dict(o, top=20) for o in chrom_row(3)]))
    bands.append(data("GradMixBand", "Градуировка -  поверочная смесь", 26, [
        memo("GradMixLabel", 0, 6, 260, 20, "[NameGrad]", BOLD, "LTRB", fill=HEAD_FILL),
        memo("GradMixMemo", 260, 6, W - 260, 20, "[szNameFileGrad]", FONT, "LTRB")]))
    bands.append(comment_band())
    for name, ds, tables in RESULT_PAGES:
        made = [table("%sT%d" % (name, i + 1), t) for i, t in enumerate(tables)]
        if name in SMALL_NUMBER_PAGES:
            made = [small_numbers(t) for t in made]
        bands.append(results(name, ds, made))
    bands.extend(tail_bands("bFlag_Correct"))
    return a4_page("GradPage", bands)


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("ChromListDataSet", "Список хроматограмм", 10),
    ("Grad_3Chrom_DataSet", "Градуировка -  3 хроматограммы", 1),
    ("Grad_GradMix", "Градуировка -  поверочная смесь", 1), ("GradAllVariant", "Градуировка_основная", 1),
    ("Grad_TypeRGasProm59_2010_DataSet", "Градуировка-Р Газпром 5.9-2010", 1),
    ("Grad_Type_MZUV_DataSet", "Градуировка-ММВИ", 1), ("GradFr_14306_DataSet", "Градуировка-ФР14306", 1),
    ("Grad_MI_01_11_76_DataSet", "Градуировка-МИ01_11_76", 1), ("GradFr_15152_DataSet", "Градуировка-ФР15512", 1)] + TAIL_DATASETS


def main():
    write_template("GradReport", DATASETS, [grad_page()], {"NameGrad": "'Поверочная газовая смесь'"})


if __name__ == "__main__":
    main()
