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


def cell(name, left, width, text, height=20, head=False, **extra):
    if head:
        return memo(name, left, 0, width, height, text, BOLD, "LTRB", "center", fill=HEAD_FILL, **extra)
    return memo(name, left, 0, width, height, text, FONT, "LTRB", "center", **extra)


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


def passport_page(name):
    return {"name": name, "paper": "A4", "orientation": "portrait", "margins": [19.8, 10.6, 7.9, 7.9],
            "visible": False, "bands": [band(name + "Band", 20, [
                memo(name + "Heading", 0, 0, W, 20, "Паспорт качества", BOLD, align="center")])]}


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
    pages = [main_page()] + [passport_page(p) for p in PASSPORT_PAGES]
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
    with open("printer/reports/templates/CalcGost.vrt", "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


main()
