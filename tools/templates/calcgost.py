#!/usr/bin/env python3
"""Writes printer/reports/templates/CalcGost.vrt, the calculation report:
the protocol page and the nine passport pages. Run from the source root."""
import json, re

W = 678.8
FONT = {"name": "Arial", "size": 9}
BOLD = {"name": "Arial", "size": 9, "style": "b"}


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


COMP = "Компоненты CalcGostCompCalcDataSet"
HEAD_FILL = "#ececec"


def cell(name, left, width, text, height=20, head=False, font=None, **extra):
    if head:
        return memo(name, left, 0, width, height, text, font or BOLD, "LTRB", "center", fill=HEAD_FILL, **extra)
    return memo(name, left, 0, width, height, text, font or FONT, "LTRB", "center", **extra)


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
        memo("Tab1Memo%d" % k, 0, 0, 305, h, label, FONT, "LTRB"),
        cell("Tab2Memo%d" % k, 305, 90, "[sz%s0%s]" % (var, suffix)),
        cell("Tab3Memo%d" % k, 395, 100, "[sz%s1%s]" % (var, suffix)),
        cell("PrilNMemo%d" % k, 495, 90.7, "[sz%s2%s]" % (var, suffix), highlight={"flag": "bFlag_" + var + suffix}),
        cell("PrilMMemo%d" % k, 584.7, 93, "[sz%s3%s]" % (var, suffix)),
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
    bands.append(data("TitleRTFBand", "Печать титутльного RTF", 4,
                      [{"type": "rich", "name": "Rich1", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    big = {"name": "Arial", "size": 11, "style": "b"}
    for name, ds, text in [
        ("Title31369", "Расчет0-31369-Заголовок", "Расчет компонентного состава и параметров [ZUV], ГОСТ 31369-2008"),
        ("TitleMI011176", "Расчет МИ011176", "Расчет компонентного состава и параметров [ZUV]"),
        ("TitleFR15512", "Расчет МИ ФР.1.31.2013.15152", "Расчет компонентного состава [ZUV]")]:
        bands.append(data(name + "Band", ds, 40, [memo(name + "Memo", 0, 4, W, 34, text, big, align="center")]))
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
        memo("Memo258", 0, 0, 150, 18, "", BOLD), memo("Memo257", 150, 0, W - 150, 18, "", autoHeight=True)]))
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
    ], kind="header")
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
        memo("ResultTitleMemo", 0, 24, W, 20, "Результаты расчета", {"name": "Arial", "size": 10, "style": "b"})]))
    comp_head = band("CompHeader", 34, [
        cell("CompHeaderMemo_1", 0, 149, "Название", 34, True),
        cell("CompHeaderMemo_2", 149, 135, "Концентрация, молярн. %", 34, True),
        cell("CompHeaderMemo_3", 284, 141, "Погрешность,  %", 34, True),
        cell("CompHeaderMemo_4", 425, 119, "Расхождение, %", 34, True),
        cell("CompHeaderMemo_5", 544, 134.8, "Норматив расхождения, %", 34, True)], kind="header")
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
        memo("Calc31369Memo", 0, 8, W, 20, "Расчёт по ГОСТ 31369-2008", {"name": "Arial", "size": 10, "style": "b"})]))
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
        dict(cell("Comp31369Head4", 520, W - 520, "Массовые %", head=True), top=24)], kind="header")
    g_rows = data("Comp31369RowBand", COMP, 20, [
        dict(cell("Comp31369Name", 0, 200, "[Calc_szNameComp]"), align="left"),
        cell("Comp31369Mol", 200, 160, "[Calc_szConcMol]", highlight={"flag": "Calc_bFlag_NormConc_59"}),
        cell("Comp31369Vol", 360, 160, "[Calc_szConcVol]"),
        cell("Comp31369Mas", 520, W - 520, "[Calc_szConcMas]")], headers=[g_head])
    bands.append(data("Comp31369Band", "Расчет0-Компоненты 31369", 0, details=[g_rows]))
    # Property table on a new page.
    param_head = band("ParamHeader", 67, [
        memo("ParamTitleMemo", 0, 0, W, 22, "Рассчитанные параметры газа", {"name": "Arial", "size": 10, "style": "b"}),
        memo("Tab1Memo1", 0, 22, 305, 45, "Параметр", BOLD, "LTRB", "center", fill=HEAD_FILL),
        memo("Tab2Memo1", 305, 22, 90, 45, "Значение", BOLD, "LTRB", "center", fill=HEAD_FILL),
        memo("Tab3Memo1", 395, 22, 100, 45, "Сходимость, абс. ед.", BOLD, "LTRB", "center", fill=HEAD_FILL),
        memo("PrilNMemo1", 495, 22, 90.7, 45, "Неопред., абс. ед.\r\nПрилож. N", BOLD, "LTRB", "center", fill=HEAD_FILL),
        memo("PrilMMemo1", 584.7, 22, 93, 45, "Неопред, абс. ед.\r\nПрилож. М", BOLD, "LTRB", "center", fill=HEAD_FILL),
    ], kind="header")
    rows = [data("MolMassBand", "Параметр-молярная масса", 0, details=[prop_row(2, "Молярная масса, г/моль", "MolMass")]),
            data("CompressBand", "Параметр-коэффициент сжимаемости", 0,
                 details=[prop_row(3, "Коэффициент сжимаемости", "Compress")])]
    ideal = [band("IdealTitleBand", 20, [memo("IdealGasMemo", 0, 0, 678.7, 20, "Идеальный газ", BOLD, "LTRB",
                                                "center", fill=HEAD_FILL)])] + gas_rows("Ideal", 4, 14)
    rows.append(data("IdealGasBand", "Идеальный газ", 0, details=ideal))
    real_title = data("RealTitleBand", "Расчет0-31369-Заголовок", 20, [
        memo("RealGasMemo", 0, 0, 678.7, 20, "Реальный газ", BOLD, "LTRB", "center", fill=HEAD_FILL)])
    rows.append(data("RealGasBand", "Реальный газ", 0, details=[real_title] + gas_rows("Real", 18, 28)))
    bands.append(data("CalcResultBand", "Рассчитанные параметры газа", 0, headers=[param_head], details=rows,
                      startNewPage=True))
    bands.append(data("EndResultBand", "EndResult", 22, [
        memo("EndResultLabel", 0, 4, 150, 18, "Замечания:", BOLD),
        memo("Memo144", 150, 4, W - 150, 18, "", autoHeight=True)]))
    bands.append(band("OperatorBand", 30, [memo("OperatorMemo", 0, 8, W, 20, "Оператор: [szNameMan]", BOLD)]))
    bands.append(data("EndRTFBand", "Печать концевого RTF", 4,
                      [{"type": "rich", "name": "Rich2", "left": 0, "top": 0, "width": W, "height": 4,
                        "autoHeight": True}]))
    return {"name": "MainPage", "paper": "A4", "orientation": "portrait",
            "margins": [19.8, 10.6, 7.9, 7.9], "bands": bands}


PASSPORT_PAGES = ["ZUV36Page", "ZUV36_2", "ZUV36_3", "ZUV36_4", "ZUV63_1", "MI29306_1", "MI29306_2",
                  "ZUV_76_1", "ZUV_76_2"]


SMALL = {"name": "Arial", "size": 8}
SMALLB = {"name": "Arial", "size": 8, "style": "b"}


def text_band(name, lines, font=FONT, align="left", height=16):
    objs = [memo("%s_%d" % (name, i), 0, i * height, W, height, t, font, align=align) for i, t in enumerate(lines)]
    return band(name, height * len(lines) + 4, objs)


def comp_table(page, cols, row_h=18):
    """cols: (head, width, text); the first column is the line number."""
    heads, cells, x = [], [], 0
    for i, (head, width, text) in enumerate(cols):
        heads.append(cell("%sHead%d" % (page, i), x, width, head, 34, True, font=SMALLB))
        c = cell("%sCell%d" % (page, i), x, width, text, row_h, font=SMALL)
        if i == 1:
            c["align"] = "left"
        cells.append(c)
        x += width
    return data(page + "CompBand", COMP, row_h, cells,
                headers=[band(page + "CompHeader", 34, heads, kind="header")])


def special_rows(page, suffix, cols):
    """Rows of water and hydrogen sulfide after the component lines."""
    rows = []
    for comp in ("H2O", "H2S"):
        texts = ["[%s_Number]." % comp, "[%s_Name]" % comp, "[%s_ConcMol] [%s_ConcDelta]" % (comp, comp),
                 "[%s_ConcVol]" % comp, "[%s_ConcMassPercent]" % comp, "[%s_ConcMassGramm]" % comp]
        x, cells = 0, []
        for i, (_, width, _t) in enumerate(cols):
            t = texts[i] if i < len(texts) else ""
            c = cell("%s%sCell%d" % (comp, page, i), x, width, t, 18, font=SMALL)
            if i == 1:
                c["align"] = "left"
            cells.append(c)
            x += width
        rows.append({"name": "%sROW%s" % (comp, suffix), "height": 18, "cells": cells})
    return {"type": "table", "name": page + "SpecialTable", "height": 36, "rows": rows}


PROPS = [("Плотность, кг/м3", "RealDensity"), ("Плотность относительная", "RealRelDensity"),
         ("Низшая теплота сгорания, МДж/м3", "RealVolFireLow"), ("Высшее число Воббе, МДж/м3", "RealWobbeHigh")]


def prop_table(page, suffix=""):
    objs = []
    for i, (label, var) in enumerate(PROPS):
        objs.append(memo("%sPropLabel%d" % (page, i), 0, i * 18, 400, 18, label, SMALL, "LTRB"))
        objs.append(dict(cell("%sPropValue%d" % (page, i), 400, W - 400,
                              "[sz%s0%s] [sz%s2%s]" % (var, suffix, var, suffix), 18, font=SMALL), top=i * 18))
    return band(page + "PropBand", 18 * len(PROPS) + 8, objs)


def signatures(page):
    return band(page + "Signatures", 56, [
        memo(page + "Sign1", 0, 12, W, 18, "Исполнитель: ____________ [szNameMan]", FONT),
        memo(page + "Sign2", 0, 34, W, 18, "Руководитель лаборатории: ____________ [szCondition5]", FONT)])


def header_lines(page):
    return text_band(page + "Lines", [
        "Наименование заказчика: [szCondition3]", "Место отбора проб: [szCondition2]",
        "Дата  и время отбора пробы: [dtDateTimeProbe]", "Дата  проведения анализа: [dtDateTimeAnalys]",
        "Условия в лаборатории: t = [dTempLab] °С, P = [dPressLab] кПа"])


MAIN_COLS = [("№", 30, "[Line#]"), ("Наименование показателя", 170, "[Calc_szNameComp]"),
             ("Молярная доля, % ± Δ", 130, "[Calc_szConc] [Dax_szExpandError]"),
             ("Объемная доля, %", 110, "[Calc_szConcVol]"), ("Массовая доля, %", 110, "[Calc_szConcMas]"),
             ("Массовая концентрация, г/м3", W - 550, "[Dax_szConcMassGramm]")]


def page_of(name, bands):
    return {"name": name, "paper": "A4", "orientation": "portrait", "margins": [19.8, 10.6, 7.9, 7.9],
            "bands": bands}


TITLE = {"name": "Arial", "size": 12, "style": "b"}


def approval(name):
    return band(name + "Approval", 66, [
        memo(name + "Approve1", W - 260, 0, 260, 16, "УТВЕРЖДАЮ", BOLD),
        memo(name + "Approve2", W - 260, 16, 260, 16, "Руководитель лаборатории", FONT),
        memo(name + "Approve3", W - 260, 32, 260, 16, "____________ [szCondition5]", FONT),
        memo(name + "Accreditation", 0, 16, 300, 32, "Аттестат аккредитации лаборатории\r\n№ ________ от ________", SMALL)])


def protocol_form(name, suffix, heading_memo, address_memo, rich_title=None, rich_end=None, upper=False):
    bands = []
    if rich_title:
        bands.append(data(name + "TitleRTF", "Печать титутльного RTF", 4,
                          [{"type": "rich", "name": rich_title, "left": 0, "top": 0, "width": W, "height": 4,
                            "autoHeight": True}]))
    objs = []
    if heading_memo:
        objs.append(memo(heading_memo, 0, 0, W, 34, "", BOLD, align="center"))
    if objs:
        bands.append(band(name + "Heading", 38, objs))
    if upper:
        bands.append(approval(name))
        title = ["ПРОТОКОЛ № [iNumPasport]", "ЛАБОРАТОРНЫХ ИССЛЕДОВАНИЙ ПОПУТНОГО НЕФТЯНОГО ГАЗА", "от [dtDateTimeAnalys]"]
    else:
        title = ["Протокол № [iNumPasport]", "исследования попутного нефтяного газа", "от [dtDateTimeAnalys]"]
    bands.append(text_band(name + "Title", title, TITLE, "center", 20))
    if address_memo:
        bands.append(band(name + "Address", 36, [memo(address_memo, 0, 0, W, 34, "", FONT, align="right")]))
    bands.append(header_lines(name))
    bands.append(comp_table(name, MAIN_COLS))
    bands.append(special_rows(name, suffix, MAIN_COLS))
    bands.append(text_band(name + "Method", ["Метод испытания: МИ [DaxZUV], свидетельство [DaxZUVSvid]"], SMALL))
    bands.append(prop_table(name))
    bands.append(signatures(name))
    if rich_end:
        bands.append(data(name + "EndRTF", "Печать концевого RTF", 4,
                          [{"type": "rich", "name": rich_end, "left": 0, "top": 0, "width": W, "height": 4,
                            "autoHeight": True}]))
    return page_of(name, bands)


def passport_2(name, org1, org2, org3, title):
    bands = [text_band(name + "Title", title, TITLE, "center", 20),
             band(name + "Org3", 22, [memo(org3, 0, 0, W, 20, "", FONT, align="center")]),
             text_band(name + "Items", [
                 "1. Отбор проб произведен [dtDateTimeProbe_2]"]),
             band(name + "Org1", 20, [memo(org1, 20, 0, W - 20, 18, "", FONT)]),
             text_band(name + "Items2", [
                 "2. Условия и параметры газа при отборе проб: Рг= [dPressProba] кгс/см2, tлаб= [dTempLab] °С, "
                 "V= [dVolumeS] л, Pб= [dPressLab] кПа",
                 "3. Место отбора проб газа: [szCondition2]", "4. Организация, проводившая анализ газа:"]),
             band(name + "Org2", 20, [memo(org2, 20, 0, W - 20, 18, "", FONT)]),
             text_band(name + "Items3", ["5. Метод проведения анализа: [SHORT_ZUV]", "6. Результаты анализа"]),
             comp_table(name, [("№", 30, "[Line#]"), ("Компонент", 230, "[Calc_szNameComp]"),
                               ("мол %", 130, "[Calc_szConcMol]"), ("об %", 130, "[Calc_szConcVol]"),
                               ("масс %", W - 520, "[Calc_szConcMas]")])]
    specials = []
    for c, label in [("O2", "Кислород"), ("H2S", "Сероводород"), ("MercaptanS", "Меркаптановая сера"),
                     ("CO2", "Диоксид углерода"), ("N2", "Азот")]:
        specials.append("%s: [%s_ConcMol] мол %%, [%s_ConcVol] об %%, [%s_ConcMassPercent] масс %%" % (label, c, c, c))
    bands.append(text_band(name + "Items4", ["7. Молекулярная масса: [szMolMass0]",
                                             "8. Плотность, кг/м3: [szRealDensity0]",
                                             "9. Влажность: ____", "10. Точка росы: ____",
                                             "11. Содержание:"] + specials + [
        "12. Низшая теплота сгорания: [szRealVolFireLow0] МДж/м3 ([szRealVolFireLow0_KCAL] ккал/м3)",
        "13. Высшее число Воббе: [szRealWobbeHigh0] МДж/м3 ([szRealWobbeHigh0_KCAL] ккал/м3)",
        "Меркаптановая сера: [MercaptanS_ConcMassGramm] г/м3", "Хроматограф № [szCondition4]"]))
    bands.append(signatures(name))
    return page_of(name, bands)


def mi29306(name, second):
    bands = [band(name + "PageHeader", 18, [memo(name + "PageNo", 0, 0, W, 16,
                                                 "Стр. [Page#] ( всего стр. [TotalPages#])", SMALL, align="right")],
                  kind="pageHeader"),
             text_band(name + "Title", ["Анализ № [iNumPasport] от [dtDateTimeAnalys_2]"], TITLE, "center", 22),
             text_band(name + "Lines", ["Место отбора пробы: [szCondition2]",
                                        "Дата отбора пробы: [dtDateTimeProbe_2]", "Номер пробы: [iNumProbe]",
                                        "Анализируемая проба:  [szCondition1]", "Исполнитель: [szNameMan]",
                                        "Средство измерения:  [szCondition4]"]
                       + (["НД на измерения: ФР.1.31.2013.14306"] if second else []))]
    if second:
        cols = [("№", 26, "[Line#]"), ("Компонент", 140, "[Calc_szNameComp]"), ("проба 1", 70, "[Calc_szConcBegin1]"),
                ("проба 2", 70, "[Calc_szConcBegin2]"), ("среднее", 70, "[Calc_szConc]"),
                ("Абсолютное расхождение x1-x2", 90, "[Calc_szDivergence]"),
                ("Допустимая ошибка, %", 70, "[Calc_szNormDivergence]"),
                ("Показатель качества", 70, "[Calc_Comp_Yes_No]"),
                ("Границы абс. погрешности, %", W - 606, "[Calc_szExpandError]")]
        sums = "Сумма: [Summa_szConcBegin1]   [Summa_szConcBegin2]   [Summa_szConc]"
        props = [("при 0 °С", ""), ("при 15 °С", "_1"), ("при 20 °С", "_2")]
    else:
        cols = [("№", 30, "[Line#]"), ("Компонент", 200, "[Calc_szNameComp]"),
                ("Молярная доля, %", 160, "[Calc_szConcMol]   [Calc_szExpandError]"),
                ("Объемная доля, %", 140, "[Calc_szConcVol]"), ("Массовая доля, %", W - 530, "[Calc_szConcMas]")]
        sums = "Итого: [Summa_szConcMol]   [Summa_szConcVol]   [Summa_szConcMas]"
        props = [("при 0 °С", ""), ("при 20 °С", "_2")]
    bands.append(comp_table(name, cols))
    bands.append(text_band(name + "Sums", [sums], BOLD))
    for label, suffix in props:
        bands.append(text_band(name + "Props" + (suffix or "_0"), [
            "Теплота сгорания высшая (сгорание 25 °С, измерение %s): [szRealVolFireHigh0%s] МДж/м3" % (label, suffix),
            "Теплота сгорания низшая: [szRealVolFireLow0%s] МДж/м3;  плотность: [szRealDensity0%s] кг/м3;  "
            "число Воббе высшее: [szRealWobbeHigh0%s] МДж/м3" % (suffix, suffix, suffix)], SMALL))
    if not second:
        bands.append(text_band(name + "C3", ["Содержание C3+: [C1_Summa] г/м3, C3+C4: [C2_Summa] г/м3, "
                                             "C5+: [C3_Summa] г/м3",
                                             "Результат испытаний получен как среднее из двух параллельных определений"]))
    bands.append(band(name + "Footer", 18, [memo(name + "Program", 0, 0, W, 16,
                                                 "CorvanixVestra [szVersionProgram]", SMALL)], kind="pageFooter"))
    return page_of(name, bands)


def zuv76(name, second):
    if second:
        cols = [("№", 30, "[Line#]"), ("Наименование показателя", 200, "[Calc_szNameComp]"),
                ("Объемная доля, %", 140, "[Calc_szConcVol]"), ("Массовая доля, %", 140, "[Calc_szConcMas]"),
                ("Массовая концентрация, г/м3", W - 510, "[Dax_szConcMassGramm]")]
        bands = [text_band(name + "Title", ["Приложение к протоколу №  [iNumPasport]",
                                            "Лабораторных исследований ПНГ", "от  [dtDateTimeAnalys]"],
                           TITLE, "center", 20),
                 comp_table(name, cols), special_rows(name, "76_2", cols), signatures(name)]
        return page_of(name, bands)
    cols = [("№", 30, "[Line#]"), ("Наименование показателя", 230, "[Calc_szNameComp]"),
            ("Результат, % ± Δ", 180, "[Calc_szConc] [Dax_szExpandError]"), ("Метод испытания", W - 440, "[DaxFR]")]
    bands = [data(name + "TitleRTF", "Печать титутльного RTF", 4,
                  [{"type": "rich", "name": "Rich9", "left": 0, "top": 0, "width": W, "height": 4,
                    "autoHeight": True}]),
             approval(name),
             text_band(name + "Title", ["ПРОТОКОЛ № [iNumPasport]",
                                        "ЛАБОРАТОРНЫХ ИССЛЕДОВАНИЙ ПОПУТНОГО НЕФТЯНОГО ГАЗА",
                                        "от [dtDateTimeAnalys]"], TITLE, "center", 20),
             header_lines(name), comp_table(name, cols, 26), special_rows(name, "76_1", cols),
             text_band(name + "Gost", ["Теплота сгорания рассчитана по [DaxGOST]"], SMALL, height=28),
             prop_table(name), signatures(name)]
    return page_of(name, bands)


def passport_pages():
    pages = [protocol_form("ZUV36Page", "36", "ZUV36HeaderMemo", "ZUV36AdressMemo"),
             passport_2("ZUV36_2", "Org1Memo_1", "Org2Memo_1", "Org3Memo_1",
                        ["ПАСПОРТ № [iNumPasport]", "на попутный нефтяной газ", "от [dtDateTimeAnalys_2]"]),
             passport_2("ZUV36_3", "Org1Memo_2", "Org2Memo_2", "Org3Memo_2",
                        ["Расчетный лист к протоколу № [iNumPasport]"]),
             protocol_form("ZUV36_4", "36_4", "ZUV36HeaderMemo_4", "ZUV36AdressMemo_4", "Rich3", "Rich4"),
             protocol_form("ZUV63_1", "63", None, None, None, "Rich6", upper=True),
             mi29306("MI29306_1", False), mi29306("MI29306_2", True),
             zuv76("ZUV_76_1", False), zuv76("ZUV_76_2", True)]
    return pages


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
    pages = [main_page()] + passport_pages()
    doc = {"format": "vestra-report-template/1", "name": "CalcGost",
           "datasets": [{"name": n, "userName": u, "records": r} for n, u, r in DATASETS],
           "variables": {}, "pages": pages}
    text = json.dumps(doc, ensure_ascii=False)
    names = sorted(set(re.findall(r"\[([A-Za-z_][A-Za-z0-9_]*)\]", text)) -
                   {"Date", "Time", "PAGE", "TOTALPAGES", "Line"})
    # Every variable a memo shows starts empty, so that a value the fill
    # leaves unset prints as nothing.
    for n in names:
        doc["variables"][n] = "''"
    for n in ["iTempFire", "iTempMeasurement", "dPressMeasurement"]:
        doc["variables"][n] = "0"
    for n in ["DaxZUV", "DaxZUVSvid", "DaxFR", "DaxGOST"]:
        doc["variables"][n] = "'_'"
    with open("printer/reports/templates/CalcGost.vrt", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


main()
