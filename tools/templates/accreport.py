#!/usr/bin/env python3
"""Writes printer/reports/templates/ACCReport.vrt, the report of measurement
quality control and of acceptability control: the headline of the check,
the chromatograms, the condition lines, the source data, the result table
of the check (and method 8's table of mean values), the verdict and the
remarks. Run from the source root."""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reportgen import (BOLD, COMP, FONT, HEAD_FILL, HEADLINE, RED_TEXT, TAIL_DATASETS, W, a4_page, band, cell, chrom_header,
                       chrom_row, comment_band, data, memo, path_band, table, tail_bands, title_bands, title_rtf_band,
                       write_template)

BIG = HEADLINE

ACCURACY = "Контроль качества_AccuracyDataSet"
CONTROL = "Контроль приемлимости"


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


def acc_page():
    bands = title_bands()
    bands.append(title_rtf_band())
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
    bands.append(path_band())
    bands.append(data("GradMixBand", ACCURACY, 26, [
        memo("GradMixLabel", 0, 0, 260, 20, "Поверочная газовая смесь", BOLD, "LTRB", fill=HEAD_FILL),
        memo("GradMixMemo", 260, 0, W - 260, 20, "[szNameFileGrad]", FONT, "LTRB")]))
    bands.append(chrom_header())
    bands.append(band("Chrom1Band", 20, chrom_row(1)))
    bands.append(band("MasterData3", 20, chrom_row(2)))
    bands.append(band("GapBand1", 8, []))
    bands.append(data("ConditionBand", "Список строк 1", 20, [
        memo("Memo258", 0, 0, 150, 20, "", BOLD, "LTRB", fill=HEAD_FILL, stretchToBand=True, autoHeight=True),
        memo("Memo257", 150, 0, W - 150, 20, "", FONT, "LTRB", autoHeight=True)]))
    bands.append(comment_band("Memo14"))
    bands.append(source_data())
    # Quality control: measured against the reference gas.
    bands.append(data("AccuracyResultBand", ACCURACY, 0, details=[
        results_title("AccuracyResultTitle"),
        table("Acc", heads=["CompHeaderMemo_%d" % i for i in range(1, 6)], head_h=40, cols=[
            ("Название", 150, "szNameComp", None),
            ("Концентрация, молярн. %", 120, "szConc", "bFlag_NormConc"),
            ("Концентрация ПГС, молярн. %", 120, "szControlConc", "bFlag_NormControlConc"),
            ("Расхождение, %", 120, "szDivergence", "bFlag_NormDivergence"),
            ("Норматив расхождения, %", 120, "szNormDivergence", None)])]))
    # Acceptability: the two analyses against each other.
    bands.append(data("ControlResultBand", CONTROL, 0, details=[
        results_title("ControlResultTitle"),
        table("Control", heads=["ControlCompHeaderMemo_%d" % i for i in range(1, 6)], head_h=40, cols=[
            ("Название", 150, "szNameComp", None),
            ("Концентрация 1, молярн. %", 120, "szConcBegin1", "bFlag_NormConc1"),
            ("Концентрация 2, молярн. %", 120, "szConcBegin2", "bFlag_NormConc2"),
            ("Расхождение, %", 120, "szDivergence", "bFlag_NormDivergence"),
            ("Норматив расхождения, %", 120, "szNormDivergence", None)])]))
    # Method 8: the mean values against the reference gas.
    bands.append(data("Control76Band", "Контроль приемлимости МИ011176", 0, details=[
        band("Control76Gap", 10, []),
        table("Control76", head_h=40, cols=[
            ("Название", 150, "szNameComp", None),
            ("Концентрация , молярн. %", 120, "szConcMiddle", None),
            ("Концентрация ПГС, молярн. %", 120, "szControlConc", "bFlag_NormControlConc", RED_TEXT),
            ("Размах молярных долей,%", 120, "szControlDivergence", "bFlag_ControlNormDivergence", RED_TEXT),
            ("Норматив размаха, %", 120, "szControlNormDivergence", None)])]))
    bands.extend(tail_bands("bFlag_Correct", "Memo17", "Memo1"))
    return a4_page("ACCPage", bands)


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("AccuracyDataSet", ACCURACY, 1),
    ("AccuracyDataSet_Type1", "Контроль качества измерений_AccuracyDataSet_Type1", 1),
    ("AccuracyDataSet_Type2", "Контроль правильности измерений_AccuracyDataSet_Type2", 1),
    ("AccuracyDataSet_Type3", "Контроль точности измерений_AccuracyDataSet_Type3", 1),
    ("ControlDataSet", CONTROL, 1), ("ControlMI_01_11_76", "Контроль приемлимости МИ011176", 1),
    ("SourceDataDataSet", "Исходные данные", 1), ("StringDataSet1", "Список строк 1", 5)] + TAIL_DATASETS


def main():
    write_template("ACCReport", DATASETS, [acc_page()], flags="False")


if __name__ == "__main__":
    main()
