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

// "Нет данных в <designation> для компонентов: "; empty for a code outside 0..9.
std::string_view NoDataSentenceText(TMethodType method);

// Findings of a calculation that several methods share.
inline constexpr std::string_view kRangeSentence = "Не соответствуют диапазону молярной доли компоненты: ";
inline constexpr std::string_view kNoUncertaintySentence =
    "Не задана неопределенность молярной доли для компонентов: ";

}  // namespace vestra
