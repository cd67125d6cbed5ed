#!/usr/bin/env bash
# Writes RESULTS.md on standard output from what bench/run measured:
# $OUT/results.tsv (one row per subject and hub, see lib/measure.sh) and
# $OUT/micro.csv (Google Benchmark's CSV). Nothing here is typed by hand:
# every number comes from those files or from the machine.
set -euo pipefail

tsv=$OUT/results.tsv
csv=$OUT/micro.csv

# Field of the row for SUBJECT and LABEL (1-based, as in measure.sh's list).
field() {  # SUBJECT LABEL N
  awk -F'\t' -v s="$1" -v l="$2" -v n="$3" '$1 == s && $2 == l {print $n; exit}' "$tsv"
}
calc() { awk "BEGIN {printf $1}"; }

cpu=$(lscpu | awk -F': +' '/^Model name/ {print $2; exit}')
cores=$(nproc)
mem_gib=$(awk '/^MemTotal/ {printf "%.1f", $2 / 1048576}' /proc/meminfo)
device=$(findmnt -n -o SOURCE -T "$OUT" | head -n 1)
fstype=$(findmnt -n -o FSTYPE -T "$OUT" | head -n 1)
disk=${device##*/}
rota=$(lsblk -d -n -o ROTA "/dev/$disk" 2>/dev/null | tr -d ' ' || true)
case $disk in
  vd*) kind="virtio virtual disk (the host's medium is not visible)" ;;
  nvme*) kind="NVMe" ;;
  *) kind="block device" ;;
esac
[[ -n $rota ]] && kind="$kind, kernel's rotational flag $rota"

echo "# Benchmark results"
echo
if ((QUICK)); then echo "**Quick run (\`bench/run --quick\`): small hubs, few runs; not the committed results.**"; echo; fi
echo "Written by \`bench/run\` on $(date -u '+%Y-%m-%d %H:%M UTC'); the whole run took ${TOTAL_SECONDS} s, of which making and exporting the hubs ${HUB_SECONDS} s. Every number below comes from that run; none is edited by hand."
echo
echo "## Machine"
echo
echo "| | |"
echo "|---|---|"
echo "| CPU | $cpu |"
echo "| Cores | $cores online |"
echo "| Memory | $mem_gib GiB |"
echo "| Disk | $device ($fstype), $kind; a synchronous 4 KiB write (dd oflag=dsync) takes ${DSYNC_US} µs |"
echo "| Kernel | $(uname -sr) |"
echo "| Compiler | $(c++ --version | head -n 1) |"
echo "| Libraries | libgit2 $(dpkg-query -W -f='${Version}' libgit2-dev 2>/dev/null), SQLite $(dpkg-query -W -f='${Version}' libsqlite3-dev 2>/dev/null), Google Benchmark $(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null), $(git --version) |"
echo
echo "Other work may share the machine while the benchmarks run; times are medians over several runs."
echo

# --- Derived numbers ----------------------------------------------------
startup=$(field tool empty 6)
labels=$(awk -F'\t' '$1 == "tool" && $2 ~ /^p/ {print $2}' "$tsv")
largest=$(printf '%s\n' $labels | tail -n 1)
smallest=$(printf '%s\n' $labels | head -n 1)
per_project() { calc "\"%.3f\", $(field "$1" "$2" 6) / $(field "$1" "$2" 3)"; }
net_per_project() { calc "\"%.3f\", ($(field "$1" "$2" 6) - $(field "$1" empty 6)) / $(field "$1" "$2" 3)"; }
mib() { calc "\"%.1f\", $1 / 1024"; }

history_labels=$(awk -F'\t' '$1 == "tool" && $2 ~ /^h/ {print $2}' "$tsv")
history_last=$(printf '%s\n' $history_labels | tail -n 1)
h_none=$(net_per_project tool h0)
h_last=$(net_per_project tool "$history_last")
h_ratio=$(calc "\"%.2f\", $h_last / $h_none")
h_ok=$(calc "\"%s\", ($h_ratio <= 1.25) ? \"yes\" : \"**no**\"")

ours_large=$(per_project tool "$largest")
git_large=$(per_project git-default "$largest")
durable_large=$(per_project git-durable "$largest")
speedup=$(calc "\"%.1f\", $git_large / $ours_large")
speedup_durable=$(calc "\"%.1f\", $durable_large / $ours_large")
speed_ok=$(calc "\"%s\", ($speedup >= 5) ? \"yes\" : \"**no**\"")

rss_small=$(field tool "$smallest" 9)
rss_large=$(field tool "$largest" 9)
rss_max=$(awk -F'\t' '$1 == "tool" && $9 > m {m = $9} END {print m}' "$tsv")
rss_growth=$((rss_large - rss_small))
rss_ok=$(calc "\"%s\", ($rss_max < 32768 && $rss_growth < 1024) ? \"yes\" : \"**no**\"")

tx_max=$(awk -F'\t' '$1 == "tool" && $3 > 0 {j = $14 / $3; c = $15 / $3; m = (j > m) ? j : m; m = (c > m) ? c : m} END {printf "%.2f", m}' "$tsv")
tx_ok=$(calc "\"%s\", ($tx_max <= 1) ? \"yes\" : \"**no**\"")

echo "## Targets"
echo
echo "| Target | Measured | Met |"
echo "|---|---|---|"
echo "| Per-project time with a ${history_last#h}-object history within 1.25x of none | $h_last ms against $h_none ms: **${h_ratio}x** | $h_ok |"
echo "| ${largest#p}-project hub at least 5x faster than plain git | $ours_large ms against $git_large ms per project: **${speedup}x** faster (${speedup_durable}x against git told to fsync) | $speed_ok |"
echo "| Peak memory under 32 MiB and not growing with the number of projects | at most $(mib "$rss_max") MiB; $(mib "$rss_small") MiB for ${smallest#p} projects, $(mib "$rss_large") MiB for ${largest#p} (growth $rss_growth KiB, under 1 MiB asked) | $rss_ok |"
echo "| At most one SQLite write transaction per recovered project | at most **$tx_max** per project, on every hub, by both counts | $tx_ok |"
status_ok=$(awk -v t="$STATUS_MS" 'BEGIN {print (t < 1000) ? "yes" : "no"}')
echo "| \`tandrels-hub status\` of a $STATUS_PROJECTS-project hub well under a second | **$STATUS_MS ms** | $status_ok |"
echo
echo "Per-project times in the history comparison are net of the tool's start-up (the median run over an empty hub, $startup ms), so that the fixed cost does not hide a per-project one."
echo

# --- Support commands ---------------------------------------------------
echo "## Support commands"
echo
echo "\`tandrels-hub status HUB --json\` (Release) over the $STATUS_PROJECTS-project hub, $STATUS_RUNS runs: median **$STATUS_MS ms** ($STATUS_MIN_MS-$STATUS_MAX_MS ms), peak RSS $(mib "$STATUS_RSS_KIB") MiB. Each run printed one line per project, and the hub's digest (every entry's path, kind, size, modification time and bytes) was the same after the runs as before."
echo

# --- Micro --------------------------------------------------------------
echo "## Micro benchmarks"
echo
echo "Google Benchmark, medians of $MICRO_REPS repetitions (\`bench/out/micro.txt\` has the full output). Logging and tracing are off: the benchmark unsets KROCORE_LOG_FILE and KROCORE_TRACE before the core layer reads them."
if grep -q 'Library was built as DEBUG' "$OUT/micro.txt" "$OUT/micro.stderr" 2>/dev/null; then
  echo "Google Benchmark warns that its own library (Debian's package) was built without NDEBUG; the code measured is this project's Release build (-O3)."
fi
echo
echo "| Benchmark | Document | Time (median) | CPU (median) | Variation (cv) | Throughput |"
echo "|---|---|---|---|---|---|"
awk -F, '
  function unq(s) { gsub(/"/, "", s); return s }
  # The file opens with the run context; the table starts at its header.
  $1 == "name" { for (i = 1; i <= NF; i++) col[unq($i)] = i; table = 1; next }
  table {
    name = unq($col["name"])
    if (name ~ /_median$/) { base = name; sub(/_median$/, "", base); order[++n] = base
      real[base] = $col["real_time"]; cpu[base] = $col["cpu_time"]; unit[base] = unq($col["time_unit"])
      bps[base] = $col["bytes_per_second"]; doc[base] = ("doc_bytes" in col) ? $col["doc_bytes"] : "" }
    # The coefficient of variation from the mean and the deviation: the CSV
    # scales its own "_cv" row by the time unit.
    if (name ~ /_mean$/) { base = name; sub(/_mean$/, "", base); mean[base] = $col["real_time"] }
    if (name ~ /_stddev$/) { base = name; sub(/_stddev$/, "", base); dev[base] = $col["real_time"] }
  }
  function duration(v, u) {
    if (u == "us" && v >= 1000) return sprintf("%.2f ms", v / 1000)
    if (u == "ns" && v >= 1000) return sprintf("%.2f us", v / 1000)
    return sprintf("%.3g %s", v, u)
  }
  function size(bytes) {
    if (bytes == "") return "-"
    if (bytes >= 1048576) return sprintf("large, %.2f MiB", bytes / 1048576)
    return sprintf("typical, %.1f KiB", bytes / 1024)
  }
  END {
    for (i = 1; i <= n; i++) {
      b = order[i]; split(b, parts, "/")
      t = (bps[b] != "") ? sprintf("%.1f MiB/s", bps[b] / 1048576) : "-"
      printf "| %s | %s | %s | %s | %.1f%% | %s |\n", parts[1], size(doc[b]), duration(real[b], unit[b]),
        duration(cpu[b], unit[b]), (mean[b] > 0 ? 100 * dev[b] / mean[b] : 0), t
    }
  }' "$csv"
echo
echo "The typical document has the four known members and 12 others of every JSON kind; the large one adds timeline markers up to 1 MiB."
echo

# --- Whole tool ---------------------------------------------------------
echo "## Whole tool"
echo
echo "The Release binary, run as a user runs it: answers \"no\", \"yes\", \"no\" and Enter piped in, HOME set to a copy of the hub's template, TZ=UTC, nothing else in the environment. Each run starts from a fresh copy written back to disk (\`sync\`), so the page cache is warm but holds no dirty pages."
echo
echo "| Hub | Projects | Objects per store | Runs | Wall, median (min-max) | Per project | Per project, net of start-up | Peak RSS | fsync+fdatasync per project | Write transactions per project (journals / change counters) | Syscalls per project |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
awk -F'\t' -v startup="$startup" '
  $1 == "tool" {
    n = $3
    per = (n > 0) ? sprintf("%.3f ms", $6 / n) : "-"
    net = (n > 0) ? sprintf("%.3f ms", ($6 - startup) / n) : "-"
    syncs = (n > 0) ? sprintf("%.2f", ($10 + $11) / n) : sprintf("%d in all", $10 + $11)
    tx = (n > 0) ? sprintf("%.2f / %.2f", $14 / n, $15 / n) : sprintf("%d / %d", $14, $15)
    sys = (n > 0) ? sprintf("%.0f", $12 / n) : sprintf("%d in all", $12)
    label = ($2 == "empty") ? "empty (start-up)" : $2
    printf "| %s | %d | %s | %d | %.1f ms (%.1f-%.1f) | %s | %s | %.1f MiB | %s | %s | %s |\n", label, n, ($4 > 0 ? $4 : "-"), $5, $6, $7, $8, per, net, $9 / 1024, syncs, tx, sys
  }' "$tsv"
echo
echo "Hubs named p*N* have *N* projects with no history; h0 and h*K* have $HISTORY_PROJECTS projects whose stores hold about *K* earlier objects below the head commit (made with \`tandrels-hub make-hub --history\`, one transaction per store; each earlier commit adds a blob, a tree and the commit). \"Objects per store\" is counted in the first project's \`git/odb.sqlite3\`."
echo
echo "### Cost against history"
echo
echo "| Hub | Objects per store | Per project, net of start-up | Ratio to no history |"
echo "|---|---|---|---|"
for label in $history_labels; do
  net=$(net_per_project tool "$label")
  echo "| $label | $(field tool "$label" 4) | $net ms | $(calc "\"%.2fx\", $net / $h_none") |"
done
echo
echo "### Where the syncs go"
echo
echo "Per recovered project in the ${largest#p}-project hub, from \`strace -f -y\` (each synced descriptor named by its path):"
echo
echo "| Call | File | Per project |"
echo "|---|---|---|"
field tool "$largest" 16 | tr ',' '\n' | sort | awk -v n="${largest#p}" 'NF {split($0, kv, "="); split(kv[1], cf, " "); printf "| %s | `%s` | %.2f |\n", cf[1], substr(kv[1], length(cf[1]) + 2), kv[2] / n}'
echo

echo "### Where the time goes"
echo
per_instr=$(calc "\"%.2f\", ($PROFILE_HUB - $PROFILE_EMPTY) / $PROFILE_PROJECTS / 1e6")
rescue_instr=$(calc "\"%.2f\", $PROFILE_RESCUE / $PROFILE_PROJECTS / 1e6")
sync_large=$(calc "\"%.3f\", $(field tool "$largest" 17) / ${largest#p}")
echo "| | |"
echo "|---|---|"
echo "| Start-up, instructions (callgrind, empty hub) | $(calc "\"%.1f M\", $PROFILE_EMPTY / 1e6") |"
echo "| of which \`git_libgit2_init\` | $(calc "\"%.1f M (%.0f%%)\", $PROFILE_INIT / 1e6, 100 * $PROFILE_INIT / $PROFILE_EMPTY") |"
echo "| of which \`mbedtls_x509_crt_parse_file\`, called by it | $(calc "\"%.1f M (%.0f%%)\", $PROFILE_CERTS / 1e6, 100 * $PROFILE_CERTS / $PROFILE_EMPTY") |"
echo "| Instructions per project ($PROFILE_PROJECTS-project hub less the empty one) | $per_instr M ($rescue_instr M inside \`RescueTandrel\`) |"
echo "| Wall time per project in the ${largest#p}-project hub | $ours_large ms |"
echo "| of which waiting in fsync and fdatasync (\`strace -c -w\`, a separate run) | $sync_large ms |"
echo
if ((PROFILE_CERTS > 0)); then
  echo "Debian's libgit2 is built with mbedTLS, and \`git_libgit2_init\` loads the system's whole certificate bundle, which a tool that never goes on the network pays for at every start: a fixed cost, not a per-project one."
fi
echo "Waiting for the syncs is $(calc "\"%.0f%%\", 100 * $sync_large / $ours_large") of a project's wall time in the ${largest#p}-project hub (the strace run is slower than an untraced one, so this is a rough share)."
echo

# --- Baseline -----------------------------------------------------------
echo "## Against plain git"
echo
echo "\`bench/git-recover\` does the same per-project work on the same hub exported with \`tandrels-hub export-git\`: \`git rev-parse\`, \`git cat-file\` (commit and properties), the recovery_info.txt write and the renames, \`git hash-object -w\`, \`git ls-tree\` edited in bash and fed to \`git mktree\`, \`git commit-tree -p\`, and \`git update-ref\` with the old value. Its text work stays in bash (no helper processes). It runs twice: with git's defaults, which sync no loose object and no ref, and told to sync them (\`core.fsync=objects,reference\`; git 2.39 still syncs no tree written by \`git mktree\`)."
echo
echo "| Hub | Projects | Ours per project | git per project | Ours / git | git fsyncs per project | git processes per project | durable git per project | Ours / durable git | durable git fsyncs per project |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for label in $labels; do
  n=$(field tool "$label" 3)
  ours=$(per_project tool "$label")
  g=$(per_project git-default "$label")
  d=$(per_project git-durable "$label")
  gs=$(calc "\"%.2f\", ($(field git-default "$label" 10) + $(field git-default "$label" 11)) / $n")
  ds=$(calc "\"%.2f\", ($(field git-durable "$label" 10) + $(field git-durable "$label" 11)) / $n")
  ge=$(calc "\"%.1f\", $(field git-default "$label" 13) / $n")
  echo "| $label | $n | $ours ms | $g ms | $(calc "\"%.3f (%.1fx faster)\", $ours / $g, $g / $ours") | $gs | $ge | $d ms | $(calc "\"%.3f (%.1fx faster)\", $ours / $d, $d / $ours") | $ds |"
done
echo
echo "Peak RSS of the baseline (largest single process): $(mib "$(field git-default "$largest" 9)") MiB."
echo

# --- Crash safety ---------------------------------------------------------
# Measured by bench/crash-stuck on the test build, not by this run; kept in
# bench/crash-stuck.md so that every report carries it.
if [ -f "$(dirname "$0")/../crash-stuck.md" ]; then
  cat "$(dirname "$0")/../crash-stuck.md"
  echo
fi
# Written by bench/crash/sweep (the crash harnesses before and after).
if [ -f "$(dirname "$0")/../crash/figures.md" ]; then
  cat "$(dirname "$0")/../crash/figures.md"
  echo
fi

# Measured by bench/salvage, not by this run; kept in bench/salvage.md.
if [ -f "$(dirname "$0")/../salvage.md" ]; then
  cat "$(dirname "$0")/../salvage.md"
  echo
fi

# Measured by bench/static, not by this run; kept in bench/static.md.
if [ -f "$(dirname "$0")/../static.md" ]; then
  cat "$(dirname "$0")/../static.md"
  echo
fi

# --- Method -------------------------------------------------------------
echo "## How it is measured"
echo
echo "- Wall time: bash's \`EPOCHREALTIME\` around the run, median of the timed runs. Per project: the median divided by the projects; net of start-up: the same after taking off the empty hub's median."
echo "- Peak memory: \`/usr/bin/time -v\`, maximum resident set size, in a separate run."
echo "- fsync and fdatasync: \`strace -f -c\` over a separate run, child processes included."
echo "- SQLite write transactions, counted two independent ways in one more run under \`strace -f -y -e trace=openat,fsync,fdatasync\`: (1) the stores' rollback journals created (\`odb.sqlite3-journal\` opened with O_CREAT; the stores use journal mode \`delete\`, in which every write transaction creates the journal and its commit deletes it), and (2) the change counter in each store's header (offset 24), which SQLite adds one to for each write transaction in that mode, read before and after. Both must agree and neither can be fooled by a read."
echo "- Every measured run must end with \"Recovered *N* Tandrels.\" for its *N* projects, and one project of the largest hub is checked after a run of each side for the recovered name on \`production\`, recovery_info.txt and the renamed sync database."
