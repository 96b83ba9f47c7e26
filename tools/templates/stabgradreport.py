#!/usr/bin/env python3
"""Writes printer/reports/templates/StabGradReport.vrt, the calibration
stability control report. Run from the source root."""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reportgen import (BOLD, COMP, FONT, HEAD_FILL, TAIL_DATASETS, W, a4_page, band, cell, chrom_header, comment_band,
                       data, head_bands, memo, table, tail_bands, write_template)


def stab_page():
    bands = head_bands("Контроль  стабильности градуировки по [ZUV]")
    bands.append(chrom_header())
    bands.append(band("ChromBand", 20, [cell("ChromNo", 0, 40, "1"),
                                        dict(cell("ChromName", 40, 400, "[szNameFileChrom]"), align="left"),
                                        cell("ChromDate", 440, 119, "[dtDate]"),
                                        cell("ChromTime", 559, W - 559, "[dtTime]")]))
    bands.append(data("GradMixBand", "Градуировка -  поверочная смесь", 26, [
        memo("GradMixLabel", 0, 6, 260, 20, "Поверочная газовая смесь", BOLD, "LTRB", fill=HEAD_FILL),
        memo("GradMixMemo", 260, 6, W - 260, 20, "[szNameFileGrad]", FONT, "LTRB")]))
    bands.append(comment_band())
    bands.append(band("ResultTitle", 22, [memo("ResultTitleMemo", 0, 2, W, 20, "Результаты расчета", BOLD)]))
    bands.append(table("Stab", [
        ("Компонент", 150, "szNameComp", None), ("Концентрация обьемная доля,  %", 130, "szConc", None),
        ("Концентрация ГСО,  %", 130, "szConcGCO", None),
        ("Относительный\r\nразмах, %", 130, "szRelRangeConc", "bFlag_RelRange"),
        ("Норматив относит.\r\nразмаха, %", 130, "szNormRelConc", None)]))
    bands.extend(tail_bands("bFlag_Control"))
    return a4_page("StabGradPage", bands)


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("Grad_GradMix", "Градуировка -  поверочная смесь", 1)] + TAIL_DATASETS


def main():
    write_template("StabGradReport", DATASETS, [stab_page()])


if __name__ == "__main__":
    main()
