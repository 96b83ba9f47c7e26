// The texts that name a method and the findings sentences built on them,
// each written once (UTF-8; records hold them in Windows-1251). The
// calculation libraries, the control results and the programs' protocols
// take them from here.
#pragma once

#include <string_view>

#include "common/workrecord.h"

namespace vestra {

// Designation of a method as the messages name it ("МИ 01.11.30",
// "Р Газпром 5.9-2010", ...); empty for a code outside 0..9.
std::string_view MethodDesignationText(TMethodType method);

// The method's title where a sentence or an operation title names it after
// "по" or "в": the designation, but "МИ-268-16" for method 5 (the no-data
// findings, the error protocol's operation titles, the folder choice). Empty
// for a code outside 0..9.
std::string_view MethodTitleText(TMethodType method);

// "Нет данных в <title> для компонентов: "; empty for a code outside 0..9.
std::string_view NoDataSentenceText(TMethodType method);

// Findings of a calculation that several methods share.
inline constexpr std::string_view kRangeSentence = "Не соответствуют диапазону молярной доли компоненты: ";
// The range finding of the natural-gas property block (the in-program
// calculation and the natural-gas library alike).
inline constexpr std::string_view kPropertyRangeSentence =
    "Не соответствуют диапазону молярной доли компоненты ГГП: ";
inline constexpr std::string_view kNoUncertaintySentence =
    "Не задана неопределенность молярной доли для компонентов: ";

}  // namespace vestra
