// The three captions of every message box of both programs (UTF-8): "Ошибка"
// for failures, "Предупреждение" for notices and questions, "Повторите ввод"
// for refused input. The engine and the shell core pass them to the window
// in Windows-1251; the window's boxes (desktop/messagebox.h) show them.
#pragma once

#include <string_view>

namespace vestra {

inline constexpr std::string_view kCaptionError = "Ошибка";
inline constexpr std::string_view kCaptionWarning = "Предупреждение";
inline constexpr std::string_view kCaptionRetryInput = "Повторите ввод";

}  // namespace vestra
