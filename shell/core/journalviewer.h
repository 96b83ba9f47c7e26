// What the main program and the journal viewer "CorvanixJournalGas" agree
// on: the program's file name, its arguments, its window title and the
// local socket on which a running viewer takes a raise request.
#pragma once

#include <string>

namespace vestra {

inline constexpr char kJournalViewerProgram[] = "CorvanixJournalGas";
// The line a raise request sends, and the viewer's answer.
inline constexpr char kJournalRaiseRequest[] = "raise\n";
inline constexpr char kJournalRaiseAnswer[] = "raised\n";

// Socket name of the viewer of instrument `chrom` (0-based) of this user.
std::string JournalViewerSocketName(int chrom);
// Full path of that socket (a local AF_UNIX socket) in this user's private
// folder (PrivateRuntimeFolder); empty when there is none.
std::string JournalViewerSocketPath(int chrom);
// Sends a raise request to the running viewer of instrument `chrom` over its
// socket; true when the viewer answered that it came to the front. Each step
// (connect, send, answer) waits at most `timeoutMs`.
bool AskJournalViewerToRaise(int chrom, int timeoutMs);
// "Журнал CorvanixVestra - прибор <chrom+1>" (UTF-8).
std::string JournalViewerTitle(int chrom);
// The instrument of the arguments "<n> /M"; -1 when they are not that.
int JournalViewerInstrument(int argc, const char* const* argv);

}  // namespace vestra
