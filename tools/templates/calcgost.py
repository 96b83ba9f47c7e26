#!/usr/bin/env python3
"""Writes printer/reports/templates/CalcGost.vrt, the calculation report:
the protocol page and the nine passport pages. Run from the source root."""
import os, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reportgen import (BOLD, COMP, FONT, HEAD_FILL, W, a4_page, band, cell, data, end_rtf_band, memo, operator_band,
                       title_rtf_band, write_template)


# The calculation report's own title bands: one pair per page, named after
# it, the page line in regular type and the page header in the title's
# gradient.
def title_bands(page):
    left = memo(page + "TitleLeft", 0, 0, W / 2, 22, "CorvanixVestra [szVersionProgram]",
                {"name": "Arial", "size": 10, "style": "b"}, fill="#bdbdbd", fillTo="#d9d9d9")
    right = memo(page + "TitleRight", W / 2, 0, W / 2, 22, " [Date]     [Time]    [PAGE#]/[TOTALPAGES]",
                 {"name": "Arial", "size": 10}, align="right", fill="#d9d9d9", fillTo="#f5f5f5")
    head_l = dict(left, name=page + "HeaderLeft")
    head_r = dict(right, name=page + "HeaderRight")
    return [band(page + "ReportTitle", 28, [left, right], kind="reportTitle"),
            band(page + "PageHeader", 28, [head_l, head_r], kind="pageHeader", printOnFirstPage=False)]


# Property rows: k, label, variable row name, dataset (None: always).
IDEAL = [("MolFireHigh", "Молярная теплота сгорания высшая, кДж/моль"),
         ("MolFireLow", "Молярная теплота сгорания низшая, кДж/моль"),
         ("MasFireHigh", "Массовая теплота сгорания высшая, МДж/кг"),
         ("MasFireLow", "Массовая теплота сгорания низшая, МДж/кг"),
         ("VolFireHigh", "Объемная теплота сгорания высшая, МДж/м3"),
         ("VolFireLow", "Объемная теплота сгорания низшая, МДж/м3"),
         ("RelDensity", "Плотность относительная"),
         ("Density", "Плотность, кг/м3"),
         ("WobbeHigh", "Число Воббе высшее, МДж/м3"),
         ("WobbeLow", "Число Воббе низшее, МДж/м3")]
KCAL = [("VolFireHigh", "Объемная теплота сгорания высшая, ккал/м3"),
        ("VolFireLow", "Объемная теплота сгорания низшая, ккал/м3"),
        ("WobbeHigh", "Число Воббе высшее, ккал/м3"),
        ("WobbeLow", "Число Воббе низшее, ккал/м3")]


def prop_row(k, label, var, suffix=""):
    h = 20
    return band("ParamRow%d" % k, h, [
        memo("Tab1Memo%d" % k, 0, 0, 296, h, label, FONT, "LTRB"),
        cell("Tab2Memo%d" % k, 296, 95, "[sz%s0%s]" % (var, suffix)),
        cell("Tab3Memo%d" % k, 391, 97, "[sz%s1%s]" % (var, suffix)),
        cell("PrilNMemo%d" % k, 488, 95, "[sz%s2%s]" % (var, suffix), highlight={"flag": "bFlag_" + var + suffix}),
        cell("PrilMMemo%d" % k, 583, 95.8, "[sz%s3%s]" % (var, suffix)),
    ])


def gas_rows(prefix, first_k, kcal_k):
    rows = []
    for i, (name, label) in enumerate(IDEAL):
        r = prop_row(first_k + i, label, prefix + name)
        if name.startswith("MasFire"):
            r = data("MassFire%s%d" % (prefix, first_k + i), "Параметр-массовая теплота сгорания", 0,
                     details=[r])
        rows.append(r)
    kc = [prop_row(kcal_k + i, label, prefix + name, "_KCAL") for i, (name, label) in enumerate(KCAL)]
    rows.append(data("Kcal" + prefix + "Band", "Печать килокалорий", 0, details=kc))
    return rows


def main_page():
    bands = title_bands("")
    bands.append(title_rtf_band())
    big = {"name": "Arial", "size": 11, "style": "b"}
    for name, ds, text in [
        ("Title31369", "Расчет0-31369-Заголовок", "Расчет компонентного состава и параметров [ZUV], ГОСТ 31369-2008"),
        ("TitleMI011176", "Расчет МИ011176", "Расчет компонентного состава и параметров [ZUV]"),
        ("TitleFR15512", "Расчет МИ ФР.1.31.2013.15152", "Расчет компонентного состава [ZUV]")]:
        bands.append(data(name + "Band", ds, 40, [memo(name + "Memo", 0, 4, W, 34, text, big, align="center",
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
    bands.append(band("GapBand1", 8, []))
    bands.append(data("ConditionBand", "Список строк 1", 18, [
        memo("Memo258", 0, 0, 150, 18, "", BOLD, autoHeight=True), memo("Memo257", 150, 0, W - 150, 18, "", autoHeight=True)]))
    bands.append(data("CommentBand", "Комментарии", 20, [
        memo("CommentLabel", 0, 2, 150, 18, "Комментарии:", BOLD),
        memo("Memo14", 150, 2, W - 150, 18, "", autoHeight=True)]))
    # Source data.
    src_head = band("SourceHeader", 60, [
        memo("SourceTitle", 0, 0, W, 20, "Исходные данные", BOLD),
        dict(cell("SourceHead1", 0, 149, "Название", 40, head=True), top=20),
        dict(cell("ConcHeaderMemo", 149, 300, "[SourceConcName]", head=True), top=20),
        dict(cell("ConcBeginHeaderMemo1", 149, 150, "1", head=True), top=40),
        dict(cell("ConcBeginHeaderMemo2", 299, 150, "2", head=True), top=40),
        dict(cell("ConcBeginHeaderMemo3", 449, 150, "3", head=True, visible=False), top=40),
    ], kind="header", repeatOnNewPage=True)
    src_rows = data("SourceCompBand", COMP, 20, [
        dict(cell("SourceName", 0, 149, "[Calc_szNameComp]"), align="left"),
        cell("ConcBeginMemo1", 149, 150, "[Calc_szConcBegin1]"),
        cell("ConcBeginMemo2", 299, 150, "[Calc_szConcBegin2]"),
        cell("ConcBeginMemo3", 449, 150, "[Calc_szConcBegin3]", visible=False)],
        headers=[src_head],
        footers=[band("Footer1", 20, [memo("Memo44", 0, 0, W, 20, "", FONT,
                                           highlight={"flag": "bFlag_CorrectInitData"}, autoHeight=True)],
                      kind="footer")])
    bands.append(data("SourceDataBand", "Исходные данные", 4, details=[src_rows]))
    bands.append(band("CalcByBand", 46, [
        memo("CalcByMemo", 0, 4, W, 20, "Расчёт по [SHORT_ZUV]", {"name": "Arial", "size": 10, "style": "b"}),
        memo("ResultTitleMemo", 0, 24, W, 20, "Результаты расчета", {"name": "Arial", "size": 10, "style": "b"})],
        keepWithNext=True))
    comp_head = band("CompHeader", 34, [
        cell("CompHeaderMemo_1", 0, 149, "Название", 34, True),
        cell("CompHeaderMemo_2", 149, 135, "Концентрация, молярн. %", 34, True),
        cell("CompHeaderMemo_3", 284, 141, "Погрешность,  %", 34, True),
        cell("CompHeaderMemo_4", 425, 119, "Расхождение, %", 34, True),
        cell("CompHeaderMemo_5", 544, 134.8, "Норматив расхождения, %", 34, True)], kind="header",
        repeatOnNewPage=True)
    comp_rows = data("CompZUVRowBand", COMP, 20, [
        dict(cell("CompValueMemo_1", 0, 149, "[Calc_szNameComp]"), align="left"),
        cell("CompValueMemo_2", 149, 135, "[Calc_szConc]", highlight={"flag": "Calc_bFlag_NormConc"}),
        cell("CompValueMemo_3", 284, 141, "[Calc_szExpandError]"),
        cell("CompValueMemo_4", 425, 119, "[Calc_szDivergence]", highlight={"flag": "Calc_bFlag_NormDivergence"}),
        cell("CompValueMemo_5", 544, 134.8, "[Calc_szNormDivergence]")], headers=[comp_head])
    bands.append(data("CompZUVBand", "Расчет0-Компоненты МВИ", 0, details=[comp_rows]))
    bands.append(data("AllResultBand", "AllGostResult", 22, [
        memo("AllResultLabel", 0, 4, 150, 18, "Замечания:", BOLD),
        memo("Memo17", 150, 4, W - 150, 18, "", autoHeight=True)]))
    bands.append(data("Title31369Band2", "Расчет0-31369-Заголовок", 30, [
        memo("Calc31369Memo", 0, 8, W, 20, "Расчёт по ГОСТ 31369-2008", {"name": "Arial", "size": 10, "style": "b"})],
        keepWithNext=True))
    bands.append(data("DefinesBand", "Расчет-условия расчета", 60, [
        memo("DefFireLabel", 0, 0, 305, 20, "Температура сгорания, °C", FONT, "LTRB"),
        cell("DefFireValue", 305, 120, "[iTempFire]"),
        memo("DefMeasLabel", 0, 20, 305, 20, "Температура измерения,°C", FONT, "LTRB"),
        dict(cell("DefMeasValue", 305, 120, "[iTempMeasurement]"), top=20),
        memo("DefPressLabel", 0, 40, 305, 20, "Давление измерения, кПа", FONT, "LTRB"),
        dict(cell("DefPressValue", 305, 120, "[dPressMeasurement]"), top=40)]))
    g_head = band("Comp31369Header", 44, [
        memo("Comp31369Title", 0, 4, W, 20, "Компоненты природного газа", BOLD),
        dict(cell("Comp31369Head1", 0, 200, "Название", head=True), top=24),
        dict(cell("Comp31369Head2", 200, 160, "Молярные %", head=True), top=24),
        dict(cell("Comp31369Head3", 360, 160, "Объемные %", head=True), top=24),
        dict(cell("Comp31369Head4", 520, W - 520, "Массовые %", head=True), top=24)], kind="header",
        repeatOnNewPage=True)
    g_rows = data("Comp31369RowBand", COMP, 20, [
        dict(cell("Comp31369Name", 0, 200, "[Calc_szNameComp]"), align="left"),
        cell("Comp31369Mol", 200, 160, "[Calc_szConcMol]", highlight={"flag": "Calc_bFlag_NormConc_59"}),
        cell("Comp31369Vol", 360, 160, "[Calc_szConcVol]"),
        cell("Comp31369Mas", 520, W - 520, "[Calc_szConcMas]")], headers=[g_head])
    bands.append(data("Comp31369Band", "Расчет0-Компоненты 31369", 0, details=[g_rows]))
    # Property table on a new page.
    param_head = band("ParamHeader", 67, [
        memo("ParamTitleMemo", 0, 0, W, 22, "Рассчитанные параметры газа", {"name": "Arial", "size": 10, "style": "b"}),
        memo("Tab1Memo1", 0, 22, 296, 45, "Параметр", BOLD, "LTRB", "center", fill=HEAD_FILL, autoHeight=True),
        memo("Tab2Memo1", 296, 22, 95, 45, "Значение", BOLD, "LTRB", "center", fill=HEAD_FILL, autoHeight=True),
        memo("Tab3Memo1", 391, 22, 97, 45, "Сходимость, абс. ед.", BOLD, "LTRB", "center", fill=HEAD_FILL,
             autoHeight=True),
        memo("PrilNMemo1", 488, 22, 95, 45, "Неопред., абс. ед.\r\nПрилож. N", BOLD, "LTRB", "center", fill=HEAD_FILL,
             autoHeight=True),
        memo("PrilMMemo1", 583, 22, 95.8, 45, "Неопред, абс. ед.\r\nПрилож. М", BOLD, "LTRB", "center", fill=HEAD_FILL,
             autoHeight=True),
    ], kind="header")
    rows = [data("MolMassBand", "Параметр-молярная масса", 0, details=[prop_row(2, "Молярная масса, г/моль", "MolMass")]),
            data("CompressBand", "Параметр-коэффициент сжимаемости", 0,
                 details=[prop_row(3, "Коэффициент сжимаемости", "Compress")])]
    ideal = [band("IdealTitleBand", 20, [memo("IdealGasMemo", 0, 0, 678.7, 20, "Идеальный газ", BOLD, "LTRB",
                                                "center", fill=HEAD_FILL)],
                  keepWithNext=True)] + gas_rows("Ideal", 4, 14)
    rows.append(data("IdealGasBand", "Идеальный газ", 0, details=ideal))
    real_title = data("RealTitleBand", "Расчет0-31369-Заголовок", 20, [
        memo("RealGasMemo", 0, 0, 678.7, 20, "Реальный газ", BOLD, "LTRB", "center", fill=HEAD_FILL)],
        keepWithNext=True)
    rows.append(data("RealGasBand", "Реальный газ", 0, details=[real_title] + gas_rows("Real", 18, 28)))
    bands.append(data("CalcResultBand", "Рассчитанные параметры газа", 0, headers=[param_head], details=rows,
                      startNewPage=True))
    bands.append(data("EndResultBand", "EndResult", 22, [
        memo("EndResultLabel", 0, 4, 150, 18, "Замечания:", BOLD),
        memo("Memo144", 150, 4, W - 150, 18, "", autoHeight=True)]))
    bands.append(operator_band())
    bands.append(end_rtf_band())
    return a4_page("MainPage", bands)


PASSPORT_PAGES = ["ZUV36Page", "ZUV36_2", "ZUV36_3", "ZUV36_4", "ZUV63_1", "MI29306_1", "MI29306_2",
                  "ZUV_76_1", "ZUV_76_2"]


SMALL = {"name": "Arial", "size": 8}
SMALLB = {"name": "Arial", "size": 8, "style": "b"}
TITLE = {"name": "Arial", "size": 12, "style": "b"}
GOST = "ГОСТ 31369-2008"


# Number cells of the tables with no room for 14 digits at 8 pt.
NUMBER7 = {"name": "Arial", "size": 7}
NUMBER7B = {"name": "Arial", "size": 7, "style": "b"}


def numbers_7pt(objects, cols):
    """The single-column cells of columns `cols` in 7 pt (bold stays bold):
    there a 14-character number text fits its frame."""
    for o in objects:
        m = re.search(r"Cell(\d+)$", o["name"])
        if m and int(m.group(1)) in cols and o.get("fill") != HEAD_FILL and o["width"] < 100:
            o["font"] = NUMBER7B if o["font"].get("style") == "b" else NUMBER7
    return objects


def text_band(name, lines, font=FONT, align="left", height=0):
    # A line of the font with the memo's padding above and below it.
    height = max(height, int(font["size"] * 1.54 + 5.5))
    objs = [memo("%s_%d" % (name, i), 0, i * height, W, height, t, font, align=align) for i, t in enumerate(lines)]
    return band(name, height * len(lines) + 4, objs)


def grid_cells(prefix, widths, texts, height, head=False, font=None, left_cols=(1,)):
    """Framed cells side by side: texts[i] is a text or (text, span), a span
    taking that many columns; cell names are prefix + column index."""
    cells, x, col = [], 0, 0
    for t in texts:
        text, span = t if isinstance(t, tuple) else (t, 1)
        width = sum(widths[col:col + span])
        # A cell that grows stretches its whole row: every cell takes the
        # band's height, so the frames stay one grid.
        c = cell("%s%d" % (prefix, col), x, width, text, height, head,
                 font=font or (SMALLB if head else SMALL), autoHeight=True, stretchToBand=True)
        if col in left_cols and not head:
            c["align"] = "left"
        cells.append(c)
        x += width
        col += span
    return cells


def grid_band(name, widths, texts, height=16, head=False, kind="band", font=None, left_cols=(1,)):
    return band(name, height, grid_cells(name + "Cell", widths, texts, height, head, font, left_cols), kind=kind)


def grid_table(name, widths, rows, height=16, left_cols=(1,)):
    """A table band: rows of (row name, texts)."""
    return {"type": "table", "name": name, "height": height * len(rows),
            "rows": [{"name": rn, "height": height,
                      "cells": grid_cells(rn + "Cell", widths, texts, height, left_cols=left_cols)}
                     for rn, texts in rows]}


def comp_band(page, widths, texts, heads=None, head_h=34, row_h=16, footers=()):
    """The passport's component lines: one row per record, every line printed."""
    headers = [dict(grid_band(page + "CompHeader", widths, heads, head_h, True, "header"), repeatOnNewPage=True)] \
        if heads else []
    return data(page + "CompBand", COMP, row_h, grid_cells(page + "Cell", widths, texts, row_h),
                headers=headers, footers=list(footers))


def special_rows(table, page, suffix, widths, texts_of):
    """Rows of water and hydrogen sulfide after the component lines, numbered
    on from them ([H2O_Number], [H2S_Number])."""
    rows = []
    for comp in ("H2O", "H2S"):
        rows.append({"name": "%sROW%s" % (comp, suffix), "height": 16,
                     "cells": grid_cells("%s%sCell" % (comp, page), widths, texts_of(comp), 16)})
    return {"type": "table", "name": table, "height": 32, "rows": rows}


H2S_NORM = "Не более \r\n85,9 г/м3\r\n(6,0% мол.)"
DENSITY_NORM = "от 0,8 до 2,2"
FIRE_NORM = "12,1\r\n(2900)"
WOBBE_NORM = "от 13,8 до 83,8\r\n(от 3300 до\r\n20000)"
NORMS_NOTE = ("Нормативные значения показателей - по техническим требованиям к газу, согласованным "
              "с заказчиком.")


def signatures(page, instrument=False):
    objs = [memo(page + "Sign1", 0, 10, W, 18, "Исполнитель: ____________ [szNameMan]", FONT),
            memo(page + "Sign2", 0, 32, W, 18, "Руководитель лаборатории: ____________ [szCondition5]", FONT)]
    if instrument:
        objs.append(memo(page + "Sign3", 0, 54, W, 18, "Анализ выполнен на хроматографе № [szCondition4]", FONT))
    return band(page + "Signatures", 76 if instrument else 56, objs)


def header_lines(page, climate=True):
    lines = ["Наименование заказчика: [szCondition3]", "Место отбора проб: [szCondition2]",
             "Дата  и время отбора пробы: [dtDateTimeProbe]", "Дата  проведения анализа: [dtDateTimeAnalys]"]
    if climate:
        lines.append("Условия в лаборатории: температура [dTempLab] °С, давление [dPressLab] кПа")
    return text_band(page + "Lines", lines)


def rich(name, paragraphs=None, rtf_dataset=None, band_name=None):
    obj = {"type": "rich", "name": name, "left": 0, "top": 0, "width": W, "height": 4, "autoHeight": True}
    if paragraphs:
        obj["paragraphs"] = paragraphs
    if rtf_dataset:
        return data(band_name, rtf_dataset, 4, [obj])
    return band(band_name, 4, [obj])


def fixed_title(name, band_name):
    """The laboratory's fixed title in rich text (a neutral text of our own)."""
    return rich(name, [
        {"align": "center", "runs": [{"text": "ИСПЫТАТЕЛЬНАЯ ЛАБОРАТОРИЯ", "size": 13, "style": "b"}]},
        {"align": "center", "runs": [{"text": "организации, выполняющей анализ газа", "size": 10, "style": "i"}]},
        {"align": "center", "spaceAfter": 6,
         "runs": [{"text": "Адрес: ______________________    Телефон: ____________", "size": 9}]}], band_name=band_name)


def approval(name):
    return band(name + "Approval", 80, [
        memo(name + "Accreditation", 0, 10, 320, 44,
             "Аттестат аккредитации испытательной лаборатории\r\n№ ________________ от ____________", SMALL),
        memo(name + "Approve1", W - 260, 0, 260, 18, "УТВЕРЖДАЮ", BOLD),
        memo(name + "Approve2", W - 260, 18, 260, 18, "Руководитель лаборатории", FONT),
        memo(name + "Approve3", W - 260, 36, 260, 18, "____________ [szCondition5]", FONT),
        memo(name + "Approve4", W - 260, 54, 260, 18, "\"___\" ____________ 20___ г.", FONT)])


def title_lines(name, upper, dated=True):
    if upper:
        title = ["ПРОТОКОЛ № [iNumPasport]  ", "ЛАБОРАТОРНЫХ ИССЛЕДОВАНИЙ ПОПУТНОГО НЕФТЯНОГО ГАЗА"]
    else:
        title = ["Протокол № [iNumPasport]  ", "исследования попутного нефтяного газа"]
    if dated:
        title.append("от [dtDateTimeAnalys]")
    return text_band(name + "Title", title, TITLE, "center", 20)


def props_table(page, widths, methods):
    """Density, relative density, lower calorific value and superior Wobbe
    index: cell 0 and cell 2 of the row in one value cell."""
    rows = [("Плотность, кг/м3", "RealDensity", DENSITY_NORM),
            ("Плотность относительная", "RealRelDensity", "-"),
            ("Низшая теплота сгорания, МДж/м3 (ккал/м3), не менее", "RealVolFireLow", FIRE_NORM),
            ("Высшее число Воббе, МДж/м3 (ккал/м3)", "RealWobbeHigh", WOBBE_NORM)]
    head = page + "PropHead"
    table = {"type": "table", "name": page + "PropTable", "headerRows": 1, "repeatOnNewPage": True,
             "rows": [{"name": head, "height": 28, "cells": grid_cells(head + "Cell", widths, [
                 "№ п/п", "Наименование показателя", "Результат", "Норматив", "Метод испытания"], 28, True)}]}
    for i, (label, var, norm) in enumerate(rows):
        value = "[sz%s0] [sz%s2]" % (var, var)
        if var in ("RealVolFireLow", "RealWobbeHigh"):
            value += "\r\n([sz%s0_KCAL])" % var
        name = "%sProp%d" % (page, i + 1)
        table["rows"].append({"name": name, "height": 16, "cells": grid_cells(
            name + "Cell", widths, ["%d." % (i + 1), label, value, norm, methods[i]], 16)})
    return [table]


def protocol_36(name, heading, address, rich_title, rich_end, climate):
    """ZUV36Page and ZUV36_4: the laboratory's heading, the protocol title,
    the addressee, the header lines, the component table and the properties."""
    bands = []
    if rich_title:
        bands.append(rich(rich_title, rtf_dataset="Печать титутльного RTF", band_name=name + "TitleRTF"))
    bands.append(band(name + "Heading", 38, [memo(heading, 0, 0, W, 34, "", BOLD, align="center", autoHeight=True)]))
    bands.append(title_lines(name, False, dated=rich_title is not None))
    bands.append(band(name + "Address", 36, [memo(address, W / 2, 0, W / 2, 34, "", FONT, autoHeight=True)]))
    bands.append(header_lines(name, climate))
    if name == "ZUV36Page":
        bands += table_36(name)
    else:
        widths = [28, 112, 100, 87, 87, 87, 60, 117.8]
        heads = ["№ п/п", "Наименование показателя", "Молярная доля, % ± Δ", "Объемная доля, %", "Массовая доля, %",
                 "Массовая концентрация, г/м3", "Норматив", "Метод испытания"]
        bands.append(comp_band(name, widths, ["[Line#].", "[Calc_szNameComp]", "[Calc_szConc] [Dax_szExpandError]",
                                              "[Calc_szConcVol]", "[Calc_szConcMas]", "[Dax_szConcMassGramm]", "",
                                              "МИ [DaxZUV]"], heads))
        bands.append(special_rows(name + "SpecialTable", name, "36_4", widths, lambda c: [
            "[%s_Number]." % c, "[%s_Name]" % c, "[%s_ConcMol] [%s_ConcDelta]" % (c, c), "[%s_ConcVol]" % c,
            "[%s_ConcMassPercent]" % c, "[%s_ConcMassGramm]" % c, H2S_NORM if c == "H2S" else "-", "МИ [DaxZUV]"]))
        bands.append(text_band(name + "Method", ["Методика измерений МИ [DaxZUV], свидетельство об аттестации "
                                                 "[DaxZUVSvid]"], SMALL))
        bands.append(band(name + "Gap", 8, []))
        bands += props_table(name, [28, 226, 184, 110, 130.8], [GOST] * 4)
        bands.append(text_band(name + "Norms", [NORMS_NOTE], SMALL))
    bands.append(signatures(name, instrument=name == "ZUV36Page"))
    if rich_end:
        bands.append(rich(rich_end, rtf_dataset="Печать концевого RTF", band_name=name + "EndRTF"))
    return a4_page(name, bands)


def table_36(name):
    """The item-numbered table of the protocol form: 1 the composition (one
    row per line), 2 density, 3 lower calorific value, 4 superior Wobbe
    index, 5 hydrogen sulfide, 6 water vapour; the norm and method columns."""
    widths = [28, 104, 77, 77, 77, 77, 84, 84, 70.8]
    heads = ["№ п/п", "Наименование показателя", "Молярная доля, %", "± D", "Объемная доля, %", "Массовая доля, %",
             "Массовая концентрация, г/м3", "Нормативное значение", "Метод испытания"]
    bands = [grid_band(name + "Item1", widths, ["1.", ("Компонентный состав:", 6), "-",
                                                "МИ [DaxZUV]"]).copy()]
    bands[0]["objects"] = [dict(o, font=SMALLB) if o["name"].endswith("Cell1") else o for o in bands[0]["objects"]]
    bands.insert(0, grid_band(name + "Head", widths, heads, 46, True))
    bands.append(comp_band(name, widths, ["1.[Line#]", "[Calc_szNameComp]", "[Calc_szConc]", "[Dax_szExpandError]",
                                          "[Calc_szConcVol]", "[Calc_szConcMas]", "[Dax_szConcMassGramm]", "", ""]))
    numbers_7pt(bands[-1]["objects"], range(2, 7))
    value = lambda text: (text, 5)
    bands.append(grid_table(name + "Items", widths, [
        (name + "Item2", ["2.", "Плотность, кг/м3", value("[szRealDensity0]"), DENSITY_NORM, GOST]),
        (name + "Item3", ["3.", "Низшая теплота сгорания, МДж/м3 (ккал/м3), не менее",
                          value("[szRealVolFireLow0] ([szRealVolFireLow0_KCAL])"), FIRE_NORM, GOST]),
        (name + "Item4", ["4.", "Высшее число Воббе, МДж/м3 (ккал/м3)",
                          value("[szRealWobbeHigh0] ([szRealWobbeHigh0_KCAL])"), WOBBE_NORM, GOST]),
        (name + "Item5", ["5.", "Сероводород, г/м3 (молярная доля, %), не более", "[H2S_ConcMol]", "[H2S_ConcDelta]",
                          "[H2S_ConcVol]", "", "[H2S_ConcMassGramm]", "85,9\r\n(6,0)", "МИ [DaxZUV]"]),
        (name + "Item6", ["6.", "Пары воды", "", "", "", "[H2O_ConcMassPercent]", "[H2O_ConcMassGramm]", "-",
                          "МИ [DaxZUV]"])]))
    for row in bands[-1]["rows"]:
        numbers_7pt(row["cells"], range(2, 7))
    bands.append(text_band(name + "Norms", [NORMS_NOTE], SMALL))
    return bands


def items_1_to_5(name, org1, org2, org3):
    return [band(name + "Org3", 22, [memo(org3, 0, 0, W, 20, "", FONT, align="center", autoHeight=True)]),
            text_band(name + "Items", ["1. Отбор проб произведен [dtDateTimeProbe_2]"]),
            band(name + "Org1", 20, [memo(org1, 20, 0, W - 20, 18, "", FONT, autoHeight=True)]),
            text_band(name + "Items2", [
                "2. Условия и параметры газа при отборе проб: Рг= [dPressProba] кгс/см2, tлаб= [dTempLab] °С, "
                "V= [dVolumeS] л, Pб= [dPressLab] кПа",
                "3. Место отбора проб газа: [szCondition2]", "4. Организация, проводившая анализ газа:"]),
            band(name + "Org2", 20, [memo(org2, 20, 0, W - 20, 18, "", FONT, autoHeight=True)]),
            text_band(name + "Items3", ["5. Метод проведения анализа: [SHORT_ZUV]", "6. Результаты анализа"])]


def passport_36_2():
    name = "ZUV36_2"
    widths = [34, 230, 90, 90, 90, 144.8]
    bands = [text_band(name + "Title", ["ПАСПОРТ № [iNumPasport]", "на попутный нефтяной газ",
                                        "от [dtDateTimeAnalys_2]"], TITLE, "center", 20)]
    bands += items_1_to_5(name, "Org1Memo_1", "Org2Memo_1", "Org3Memo_1")
    bands.append(comp_band(name, widths, ["6.[Line#]", "[Calc_szNameComp]", "[Calc_szConcMol]", "[Calc_szConcVol]",
                                          "[Calc_szConcMas]", "[SHORT_ZUV]"],
                           ["№ п/п", "Наименование показателя", "мол %", "об %", "масс %", "Метод испытания"], 28))
    value = lambda text: (text, 3)
    rows = [(name + "Item7", ["7.", "Молекулярная масса, г/моль", value("[szMolMass0]"), GOST]),
            (name + "Item8", ["8.", "Плотность, кг/м3", value("[szRealDensity0]"), GOST]),
            (name + "Item9", ["9.", "Влажность, г/м3", value(""), ""]),
            (name + "Item10", ["10.", "Точка росы по воде / по углеводородам, °С", value(""), ""]),
            (name + "Item11", ["11.", ("Содержание:", 4), "[SHORT_ZUV]"])]
    for i, (c, label) in enumerate([("O2", "кислорода"), ("H2S", "сероводорода"),
                                    ("MercaptanS", "меркаптановой серы"), ("CO2", "диоксида углерода"),
                                    ("N2", "азота")]):
        rows.append((name + "Item11_%d" % (i + 1), ["11.%d" % (i + 1), label, "[%s_ConcMol]" % c,
                                                    "[%s_ConcVol]" % c, "[%s_ConcMassPercent]" % c, "[SHORT_ZUV]"]))
    rows += [(name + "Item12", ["12.", "Низшая теплота сгорания",
                                value("[szRealVolFireLow0] МДж/м3 ([szRealVolFireLow0_KCAL] ккал/м3)"), GOST]),
             (name + "Item13", ["13.", "Высшее число Воббе",
                                value("[szRealWobbeHigh0] МДж/м3 ([szRealWobbeHigh0_KCAL] ккал/м3)"), GOST])]
    bands.append(grid_table(name + "Items", widths, rows))
    bands.append(signatures(name))
    return a4_page(name, bands)


def passport_36_3():
    name = "ZUV36_3"
    widths = [28, 130, 87, 87, 87, 90, 169.8]
    bands = [text_band(name + "Title", ["Расчетный лист к протоколу № [iNumPasport]"], TITLE, "center", 20)]
    bands += items_1_to_5(name, "Org1Memo_2", "Org2Memo_2", "Org3Memo_2")
    bands.append(comp_band(name, widths, ["6.[Line#]", "[Calc_szNameComp]", "[Calc_szConc]", "[Calc_szConcVol]",
                                          "[Calc_szConcMas]", "[Dax_szConcMassGramm]", "ГОСТ 31369-2008, [SHORT_ZUV]"],
                           ["№ п/п", "Наименование показателя", "мол %", "об %", "масс %", "г/м3", "Метод испытания"],
                           28, 16))
    value = lambda text: (text, 4)
    bands.append(grid_table(name + "Items", widths, [
        (name + "Item7", ["7.", "Молекулярная масса, г/моль", value("[szMolMass0]"), GOST]),
        (name + "Item8", ["8.", "Плотность, кг/м3", value("[szRealDensity0]"), GOST]),
        (name + "Item9", ["9.", "Низшая теплота сгорания, МДж/м3 (ккал/м3)",
                          value("[szRealVolFireLow0] ([szRealVolFireLow0_KCAL])"), GOST]),
        (name + "Item10", ["10.", "Высшее число Воббе, МДж/м3 (ккал/м3)",
                           value("[szRealWobbeHigh0] ([szRealWobbeHigh0_KCAL])"), GOST]),
        (name + "Mercaptan", ["", "Меркаптановая сера", value("[MercaptanS_ConcMassGramm] г/м3"), "[SHORT_ZUV]"])]))
    bands.append(text_band(name + "Instrument", ["Анализ выполнен на хроматографе № [szCondition4]"]))
    bands.append(signatures(name))
    return a4_page(name, bands)


def protocol_63():
    name = "ZUV63_1"
    widths = [28, 104, 88, 87, 87, 87, 58, 139.8]
    heads = ["№ п/п", "Наименование показателя", "Молярная доля, % ± Δ", "Объемная доля, %", "Массовая доля, %",
             "Массовая концентрация, г/м3", "Норматив", "Метод испытания"]
    bands = [fixed_title("Rich7", name + "FixedTitle"), band(name + "Gap0", 10, []), approval(name), title_lines(name, True), header_lines(name),
             comp_band(name, widths, ["[Line#].", "[Calc_szNameComp]", "[Calc_szConc] [Dax_szExpandError]",
                                      "[Calc_szConcVol]", "[Calc_szConcMas]", "[Dax_szConcMassGramm]", "",
                                      "[DaxZUVSvid]"], heads),
             special_rows("ZUV63MainTable", name, "63", widths, lambda c: [
                 "[%s_Number]." % c, "[%s_Name]" % c, "[%s_ConcMol] [%s_ConcDelta]" % (c, c), "[%s_ConcVol]" % c,
                 "[%s_ConcMassPercent]" % c, "[%s_ConcMassGramm]" % c, H2S_NORM if c == "H2S" else "-",
                 "[DaxZUVSvid]"]),
             band(name + "Gap", 8, [])]
    bands += props_table(name, [28, 226, 184, 110, 130.8], [GOST] * 4)
    bands += [text_band(name + "Norms", [NORMS_NOTE], SMALL), signatures(name),
              rich("Rich6", rtf_dataset="Печать концевого RTF", band_name=name + "EndRTF")]
    return a4_page(name, bands)


def mi29306(name, second):
    bands = [band(name + "PageHeader", 20, [memo(name + "PageNo", 0, 0, W, 18,
                                                 "Стр. [Page#] ( всего стр. [TotalPages#])", SMALL, align="right")],
                  kind="pageHeader"),
             text_band(name + "Title", ["Анализ № [iNumPasport] от [dtDateTimeAnalys_2]"], TITLE, "center", 22),
             text_band(name + "Lines", ["Место отбора пробы: [szCondition2]",
                                        "Дата отбора пробы: [dtDateTimeProbe_2]", "Номер пробы: [iNumProbe]",
                                        "Анализируемая проба:  [szCondition1]", "Исполнитель: [szNameMan]",
                                        "Средство измерения:  [szCondition4]"]
                       + (["НД на измерения: ФР.1.31.2013.14306"] if second else []))]
    if second:
        widths = [24, 104, 78, 78, 78, 77, 74, 74, 91.8]
        heads = ["№", "Компонент", "проба 1", "проба 2", "среднее", "Абсолютное расхождение x1-x2",
                 "Допустимая ошибка, %", "Показатель качества", "Границы абс. погрешности, %"]
        texts = ["[Line#]", "[Calc_szNameComp]", "[Calc_szConcBegin1]", "[Calc_szConcBegin2]", "[Calc_szConc]",
                 "[Calc_szDivergence]", "[Calc_szNormDivergence]", "[Calc_Comp_Yes_No]", "[Calc_szExpandError]"]
        sums = ["", "Сумма:", "[Summa_szConcBegin1]", "[Summa_szConcBegin2]", "[Summa_szConc]", "", "", "", ""]
        temps = [("при 0 °С", ""), ("при 15 °С", "_1"), ("при 20 °С", "_2")]
    else:
        widths = [30, 200, 160, 140, 148.8]
        heads = ["№", "Компонент", "Молярная доля, %", "Объемная доля, %", "Массовая доля, %"]
        texts = ["[Line#]", "[Calc_szNameComp]", "[Calc_szConcMol]   [Calc_szExpandError]", "[Calc_szConcVol]",
                 "[Calc_szConcMas]"]
        sums = ["", "Итого:", "[Summa_szConcMol]", "[Summa_szConcVol]", "[Summa_szConcMas]"]
        temps = [("при 0 °С", ""), ("при 20 °С", "_2")]
    total = grid_band(name + "Sums", widths, sums, 16, kind="footer", font=SMALLB)
    lines = comp_band(name, widths, texts, heads, 34, 16, [total])
    if second:
        numbers_7pt(total["objects"], (2, 3, 4, 8))
        numbers_7pt(lines["objects"], (2, 3, 4, 8))
    bands.append(lines)
    bands.append(band(name + "Gap", 10, []))
    label_w = 300 if second else 360
    tw = [label_w] + [(W - label_w) / len(temps)] * len(temps)
    bands.append(grid_band(name + "PropHead", tw, [
        "Свойства реального газа (температура сгорания 25 °С), температура измерения:"] + [t for t, _ in temps],
        30, True, left_cols=()))
    rows = [("Молярная масса, г/моль", "MolMass"), ("Коэффициент сжимаемости", "Compress"),
            ("Плотность, кг/м3", "RealDensity"), ("Плотность относительная", "RealRelDensity"),
            ("Теплота сгорания высшая, МДж/м3", "RealVolFireHigh"), ("Теплота сгорания низшая, МДж/м3", "RealVolFireLow"),
            ("Число Воббе высшее, МДж/м3", "RealWobbeHigh"), ("Число Воббе низшее, МДж/м3", "RealWobbeLow")]
    bands.append(grid_table(name + "Props", tw, [
        ("%sProp%s" % (name, var), [label] + ["[sz%s0%s]" % (var, s) for _, s in temps]) for label, var in rows],
        left_cols=(0,)))
    if not second:
        bands.append(band(name + "Gap2", 10, []))
        cw = [360, W - 360]
        bands.append(grid_table(name + "Heavy", cw, [
            (name + "C3", ["Содержание углеводородов C3 и выше, г/м3", "[C1_Summa]"]),
            (name + "C34", ["Содержание углеводородов C3+C4, г/м3", "[C2_Summa]"]),
            (name + "C5", ["Содержание углеводородов C5 и выше, г/м3", "[C3_Summa]"])], left_cols=(0,)))
        bands.append(text_band(name + "Mean", ["Результат испытаний получен как среднее из двух параллельных "
                                               "определений"], FONT, height=20))
    bands.append(band(name + "Footer", 20, [memo(name + "Program", 0, 2, W, 18,
                                                 "CorvanixVestra [szVersionProgram]", SMALL)], kind="pageFooter"))
    return a4_page(name, bands)


HEADS_76 = [("Заголовок 1", ["№ п/п", "Наименование показателя", "Результат измерений молярной доли, % ± Δ",
                             "Норматив", "Метод испытаний"]),
            ("Заголовок 2", ["№ п/п", "Наименование компонента",
                             "Молярная доля, % ± расширенная неопределенность U", "Норма", "НД на метод испытаний"]),
            ("Заголовок 3", ["№ п/п", "Наименование показателя",
                             "Результат измерений молярной доли, % ± границы погрешности Δ", "Норматив",
                             "Метод измерений"])]


def protocol_76_1():
    name = "ZUV_76_1"
    widths = [28, 200, 180, 120, 150.8]
    bands = [rich("Rich9", rtf_dataset="Печать титутльного RTF", band_name=name + "TitleRTF"), approval(name),
             title_lines(name, True), header_lines(name)]
    for i, (ds, heads) in enumerate(HEADS_76):
        bands.append(data("%sHeader%d" % (name, i + 1), ds, 40,
                          grid_cells("%sHeader%dCell" % (name, i + 1), widths, heads, 40, True)))
    bands.append(comp_band(name, widths, ["[Line#].", "[Calc_szNameComp]", "[Calc_szConc] [Dax_szExpandError]", "",
                                          "[DaxFRLine]"], row_h=16))
    bands.append(special_rows(name + "SpecialTable", name, "76_1", widths, lambda c: [
        "[%s_Number]." % c, "[%s_Name]" % c, "[%s_ConcMol] [%s_ConcDelta]" % (c, c),
        H2S_NORM if c == "H2S" else "-", "[DaxFRLine]"]))
    bands.append(text_band(name + "PropTitle", ["Физико-химические показатели газа при 25 °С"], BOLD, height=20))
    bands += props_table(name, [28, 206, 184, 110, 150.8], ["[DaxFR]", "[DaxFR]", "[DaxGOST]", "[DaxFR]"])
    bands += [text_band(name + "Norms", [NORMS_NOTE], SMALL), signatures(name),
              band(name + "PageNumber", 20, [memo(name + "PageNo", 0, 2, W, 18, "Стр. [Page#] из [TotalPages#]",
                                                   SMALL, align="right")], kind="pageFooter"),
              band(name + "ProtocolFooter", 38, [
                  memo(name + "ProtocolOf", 0, 2, W, 18, "Протокол от", SMALL),
                  memo(name + "ProtocolNo", 0, 20, W, 18, "[dtDateTimeAnalys]    № [iNumPasport]", SMALL)],
                   kind="pageFooter", printOnPageFromEnd=2)]
    return a4_page(name, bands)


def protocol_76_2():
    name = "ZUV_76_2"
    widths = [28, 140, 92, 92, 92, 92, 142.8]
    heads = ["№ п/п", "Наименование показателя", "Объемная доля, %", "Массовая доля, %",
             "Массовая концентрация, г/м3", "Норматив", "Метод испытаний"]
    bands = [fixed_title("Rich8", name + "FixedTitle"), band(name + "Gap", 10, []),
             text_band(name + "Title", ["Приложение к протоколу №  [iNumPasport]", "Лабораторных исследований ПНГ",
                                        "от  [dtDateTimeAnalys]"], TITLE, "center", 20),
             comp_band(name, widths, ["[Line#].", "[Calc_szNameComp]", "[Calc_szConcVol]", "[Calc_szConcMas]",
                                      "[Dax_szConcMassGramm]", "", "[DaxFRLine]"], heads),
             special_rows(name + "SpecialTable", name, "76_2", widths, lambda c: [
                 "[%s_Number]." % c, "[%s_Name]" % c, "[%s_ConcVol]" % c, "[%s_ConcMassPercent]" % c,
                 "[%s_ConcMassGramm]" % c, H2S_NORM if c == "H2S" else "-", "[DaxFRLine]"]),
             signatures(name)]
    return a4_page(name, bands)


def passport_pages():
    return [protocol_36("ZUV36Page", "ZUV36HeaderMemo", "ZUV36AdressMemo", None, None, False),
            passport_36_2(), passport_36_3(),
            protocol_36("ZUV36_4", "ZUV36HeaderMemo_4", "ZUV36AdressMemo_4", "Rich3", "Rich4", True),
            protocol_63(), mi29306("MI29306_1", False), mi29306("MI29306_2", True),
            protocol_76_1(), protocol_76_2()]


DATASETS = [
    ("CalcGostCompCalcDataSet", COMP, 12), ("CalcGostCompZUV", "Расчет0-Компоненты МВИ", 1),
    ("IdealGasVisible", "Идеальный газ", 1), ("RealGasVisible", "Реальный газ", 1),
    ("SourceDataDataSet", "Исходные данные", 1), ("TitlePrintDataSet", "Печать титутльного RTF", 1),
    ("EndPrintDataSet", "Печать концевого RTF", 1), ("KCALDataSet", "Печать килокалорий", 1),
    ("StringDataSet1", "Список строк 1", 5), ("Calc_DefinesDataSet", "Расчет-условия расчета", 1),
    ("CalcGostComp31369", "Расчет0-Компоненты 31369", 1), ("AllResultDataSet", "AllGostResult", 1),
    ("RemarkDataSet", "Remark", 1), ("CommentDataSet", "Комментарии", 1), ("EndResultDataSet", "EndResult", 1),
    ("ChromListDataSet", "Список хроматограмм", 10), ("CalcResultDataSet", "Рассчитанные параметры газа", 1),
    ("ParametrMolMassaDataSet", "Параметр-молярная масса", 1),
    ("ParametrCompressDataSet", "Параметр-коэффициент сжимаемости", 1),
    ("ParamertMassFireDataSet", "Параметр-массовая теплота сгорания", 1),
    ("CalcTitle31369UserDataSet", "Расчет0-31369-Заголовок", 1), ("CalcMI011176", "Расчет МИ011176", 1),
    ("Header1DataSet", "Заголовок 1", 1), ("Header2DataSet", "Заголовок 2", 1), ("Header3DataSet", "Заголовок 3", 1),
    ("CalcFR1_31_2013_15512", "Расчет МИ ФР.1.31.2013.15152", 1)]


def main():
    # Variables that the fill may leave unset start as the numbers and the
    # place-holders that the pages print then.
    fixed = {n: "0" for n in ["iTempFire", "iTempMeasurement", "dPressMeasurement"]}
    fixed.update({n: "'_'" for n in ["DaxZUV", "DaxZUVSvid", "DaxFR", "DaxFRLine", "DaxGOST"]})
    write_template("CalcGost", DATASETS, [main_page()] + passport_pages(), fixed)


main()
