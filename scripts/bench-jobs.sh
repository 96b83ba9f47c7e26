#!/usr/bin/env bash
# Every user-visible job against its floor, in one run: each job is a whole
# process started alternately with a floor program that does only the
# unavoidable work (bench/floor/), and the table gives both medians, their
# ratio and the peak memory of each side.
#   scripts/bench-jobs.sh [BUILD_DIR]     (default: build; a RelWithDebInfo build)
# The table is printed in Markdown, as the performance notes keep it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bin"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start" >&2

run() {  # run NAME PROGRAM [benchmark options...]
  local name="$1" program="$2"; shift 2
  if [ ! -x "$bin/$program" ]; then
    echo "$program is not built: $name left out" >&2
    return
  fi
  "$bin/$program" --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" \
    >/dev/null 2>"$out/$name.err" || echo "$program failed: see its messages below" >&2
}

run autorun vestra_bench --benchmark_filter='^BM_AutomaticRunVsFloor'
run archrun vestra_bench --benchmark_filter='^BM_AutomaticRunArchivingVsFloor/archiving:1/'
run largefolder vestra_bench --benchmark_filter='^BM_AutomaticRunInLargeFolderVsFloor/files:10000/copied:0/'
run listing vestra_bench --benchmark_filter='^BM_(ListChromFolder10000|ReadHeaderBytes10000)$' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run window vestra_window_start_bench
run pdf vestra_bench --benchmark_filter='^BM_ReferenceReportPdfVsFloor'
run archive vestra_bench --benchmark_filter='^BM_ArchiveAppendVsFloor'
run workbook vestra_bench --benchmark_filter='^BM_XlsFillSaveVsFloor'

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end" >&2

/usr/bin/python3 - "$out" <<'EOF'
import json, os, sys
out = sys.argv[1]
jobs = [
    ("autorun", "automatic run, method 3, two analyses", "vestra_autorun_floor: the ten libraries loaded, the two chromatograms read and written", 1.3),
    ("archrun", "automatic run with its archive row (/R: hand-over and printing program as the run starts them)", "vestra_autorun_floor, then vestra_archive_floor (the work file read and rewritten, synced)", 1.3),
    ("largefolder", "automatic run among 10,000 older chromatograms (partner search)", "vestra_autorun_floor --folder: the folder listed, each header read", 1.5),
    ("listing", "listing 10,000 chromatograms (in the program, not a process)", "opening and reading the same header bytes", 1.5),
    ("window", "window start to first paint, 1,000 chromatograms", "vestra_window_floor: QMainWindow with a QListView of the 1,000 names", 1.3),
    ("pdf", "reference report to PDF through a request", "vestra_pdf_floor: Qt offscreen drawing the same words at the same places", 1.5),
    ("archive", "archive row appended (hand-over in the benchmark's process + printing program)", "vestra_archive_floor: read the work file, synced rewrite", 1.3),
    ("workbook", "30,000 x 31 sheet, fill + save, a new process", "vestra_xls_floor: the same BIFF8 records streamed into the file", 2.0),
]

def load(name):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return []
    with open(path) as f:
        return json.load(f).get("benchmarks", [])

def mb(v):
    return "%.1f MB" % v if v else "-"

print("| job | floor | program | floor time | ratio | goal | peak memory (program / floor) |")
print("|---|---|---|---|---|---|---|")
for name, job, floor, goal in jobs:
    bench = load(name)
    if name == "listing":
        med = {b["run_name"]: b["real_time"] for b in bench if b.get("aggregate_name") == "median"}
        p = med.get("BM_ListChromFolder10000")
        f = med.get("BM_ReadHeaderBytes10000")
        if p and f:
            print("| %s | %s | %.0f ms | %.0f ms | %.2f | %.1f | - |" % (job, floor, p, f, p / f, goal))
        continue
    rows = [b for b in bench if "ratio" in b]
    if not rows:
        print("| %s | %s | not measured | | | %.1f | |" % (job, floor, goal))
        continue
    b = rows[0]
    peak = b.get("program_peak_mb", b.get("peak_mb"))
    note = " (beyond start-up)" if "program_peak_mb" not in b and "peak_mb" in b else ""
    print("| %s | %s | %.1f ms | %.1f ms | %.2f | %.1f | %s / %s%s |" % (
        job, floor, b["program_ms"], b["floor_ms"], b["ratio"], goal,
        mb(peak), mb(b.get("floor_peak_mb")), note))
    if "file_mb" in b:
        print("| the workbook's memory beyond the process's start-up against its file (goal: within 2) | %.1f MB for a %.1f MB file (floor %.1f MB) | | | %.2f | 2.0 | |" % (
            b.get("peak_mb", 0), b["file_mb"], b.get("floor_peak_mb", 0), b.get("peak_mb", 0) / b["file_mb"]))
EOF
for e in "$out"/*.err; do
  grep -v "XDG_RUNTIME_DIR" "$e" | grep -q . && { echo "--- $(basename "$e" .err)" >&2; grep -v XDG_RUNTIME_DIR "$e" >&2; }
done
exit 0
