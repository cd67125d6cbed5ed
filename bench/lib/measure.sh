# Measuring one subject over one hub, sourced by bench/run.
#
# A subject is "tool" (the real tandrels-recovery, answers piped in) or a
# plain-git baseline, "git-default" (git's own fsync settings) or
# "git-durable" (git told to fsync its objects and refs). Every run starts
# from a fresh copy of the hub's template, written back to disk first, so the
# run's own fsyncs do not pay for the copy's dirty pages.
#
# Needs: TOOL, GIT_RECOVER, WORK (scratch folder), GIT_CONFIG_DIR and the
# results file RESULTS_TSV, set by bench/run.

# The answers: apps not running ("no"), recover all ("yes"), no upgrade
# ("no"), then Enter to leave.
readonly TOOL_ANSWERS=$'no\nyes\nno\n\n'

fresh_copy() {  # TEMPLATE_HOME
  rm -rf "$WORK/home"
  cp -a "$1" "$WORK/home"
  sync
}

hub_of() { printf '%s/Documents/Tandrels Local Hub' "$1"; }

# Runs the subject once on $WORK/home, standard error to $WORK/console.txt,
# under the given wrapper command (may be empty), and for the tool under
# INNER_WRAPPER too, which runs inside the clean environment.
INNER_WRAPPER=()
run_subject() {  # SUBJECT WRAPPER...
  local subject=$1
  shift
  local -a base=(env -i "PATH=$PATH" "HOME=$WORK/home" TZ=UTC LANG=C.UTF-8)
  case $subject in
    tool)
      printf '%s' "$TOOL_ANSWERS" | "$@" "${base[@]}" "${INNER_WRAPPER[@]}" "$TOOL" 2>"$WORK/console.txt" ;;
    git-default | git-durable)
      "$@" "${base[@]}" GIT_CONFIG_NOSYSTEM=1 "GIT_CONFIG_GLOBAL=$GIT_CONFIG_DIR/$subject.gitconfig" \
        GIT_AUTHOR_NAME="Tandrels Recovery" GIT_AUTHOR_EMAIL=tandrels-recovery@localhost \
        GIT_COMMITTER_NAME="Tandrels Recovery" GIT_COMMITTER_EMAIL=tandrels-recovery@localhost \
        bash "$GIT_RECOVER" "$(hub_of "$WORK/home")" 2>"$WORK/console.txt" </dev/null ;;
    *) echo "unknown subject $subject" >&2; return 2 ;;
  esac
}

# Fails the benchmark unless the run recovered exactly the projects expected:
# a number for a run that did no work would be worthless.
check_recovered() {  # EXPECTED
  if ! grep -qx "Recovered $1 Tandrels." "$WORK/console.txt"; then
    echo "bench: expected \"Recovered $1 Tandrels.\"; the run said:" >&2
    tail -n 5 "$WORK/console.txt" >&2
    return 1
  fi
}

# The 4-byte big-endian change counter at offset 24 of a SQLite file; SQLite
# in rollback-journal mode adds one per write transaction.
change_counter() {  # FILE
  local b
  read -r -a b < <(od -An -tu1 -j24 -N4 "$1")
  echo $(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))
}

sum_change_counters() {  # HUB_DIR
  local sum=0 f
  for f in "$1"/*/git/odb.sqlite3; do
    [[ -e $f ]] || continue
    sum=$((sum + $(change_counter "$f")))
  done
  echo "$sum"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Calls of one syscall in a `strace -c` summary (0 when absent).
summary_calls() {  # FILE SYSCALL
  awk -v name="$2" '$NF == name {print $4; found = 1} END {if (!found) print 0}' "$1"
}

# Appends one row to RESULTS_TSV:
# subject label projects objects runs median_ms min_ms max_ms rss_kib
# fsync fdatasync syscalls execs journals changes fsync_by_file sync_ms
measure() {  # SUBJECT LABEL TEMPLATE_HOME PROJECTS OBJECTS RUNS
  local subject=$1 label=$2 template=$3 projects=$4 objects=$5 runs=$6
  local -a times=()
  local i t0 t1
  echo "bench: $subject on $label ($projects projects, $runs timed runs)" >&2

  for ((i = 0; i < runs; i++)); do
    fresh_copy "$template"
    t0=$EPOCHREALTIME
    run_subject "$subject"
    t1=$EPOCHREALTIME
    check_recovered "$projects"
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) * 1000}')")
  done
  local med lo hi
  med=$(printf '%s\n' "${times[@]}" | median)
  lo=$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)
  hi=$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)

  # Peak memory: GNU time's maximum resident set size (for the shell
  # baseline, that of its largest single process).
  fresh_copy "$template"
  run_subject "$subject" /usr/bin/time -v -o "$WORK/time.txt"
  check_recovered "$projects"
  local rss
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")

  # Syscall counts over the whole run, child processes included.
  fresh_copy "$template"
  # -w: the seconds column is wall time spent in each call, so the syncs'
  # share of a run shows.
  run_subject "$subject" strace -f -c -w -o "$WORK/strace-summary.txt"
  check_recovered "$projects"
  local fsyncs fdatasyncs syscalls execs sync_ms
  fsyncs=$(summary_calls "$WORK/strace-summary.txt" fsync)
  sync_ms=$(awk '$NF == "fsync" || $NF == "fdatasync" {s += $2} END {printf "%.3f", s * 1000}' "$WORK/strace-summary.txt")
  fdatasyncs=$(summary_calls "$WORK/strace-summary.txt" fdatasync)
  execs=$(summary_calls "$WORK/strace-summary.txt" execve)
  syscalls=$(awk '$NF == "total" {print $4}' "$WORK/strace-summary.txt")

  # Write transactions of the object stores, two ways: rollback journals
  # created (SQLite creates "-journal" at the start of every write
  # transaction in this journal mode and deletes it at the commit), and the
  # stores' change counters before and after. And which files are synced.
  local journals=- changes=- by_file=-
  if [[ $subject == tool ]]; then
    fresh_copy "$template"
    local before after
    before=$(sum_change_counters "$(hub_of "$WORK/home")")
    run_subject "$subject" strace -f -y -e trace=openat,fsync,fdatasync -o "$WORK/strace-calls.txt"
    check_recovered "$projects"
    after=$(sum_change_counters "$(hub_of "$WORK/home")")
    changes=$((after - before))
    journals=$(grep -c 'odb\.sqlite3-journal", O_RDWR|O_CREAT.*= [0-9]' "$WORK/strace-calls.txt" || true)
    by_file=$(classify_syncs "$WORK/strace-calls.txt")
  fi

  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
    "$subject" "$label" "$projects" "$objects" "$runs" "$med" "$lo" "$hi" "$rss" \
    "$fsyncs" "$fdatasyncs" "$syscalls" "$execs" "$journals" "$changes" "$by_file" "$sync_ms" >>"$RESULTS_TSV"
}

# "file=count,..." for the fsync and fdatasync calls of a `strace -y` log,
# each named by what the synced descriptor is.
classify_syncs() {  # STRACE_LOG
  { grep -E '^[0-9]+ +f(data)?sync\(' "$1" || true; } | sed -E 's/^[0-9]+ +(f(data)?sync)\([0-9]+<([^>]*)>\).*/\1 \3/' |
    awk '{
      call = $1; path = $0; sub(/^[a-z]+ /, "", path)
      n = split(path, parts, "/"); name = parts[n]
      # One row per kind of entry, not per project: folders by their role,
      # scratch files without their process id.
      if (name == "git" || name == "heads") what = name "/ (folder)"
      else if (name ~ /\.kv2?$/) what = "project folder"
      else if (name == "Tandrels Local Hub") what = "hub folder"
      else { what = name; sub(/\.partial-[0-9]+$/, ".partial-<pid>", what) }
      count[call " " what]++
    }
    END {
      first = 1
      for (k in count) { printf "%s%s=%d", (first ? "" : ","), k, count[k]; first = 0 }
      print ""
    }'
}

# Instructions of one run under callgrind, and the share of the given
# function's inclusive cost: "total function_total". Instruction counts do
# not depend on the disk or on other work on the machine.
profile_instructions() {  # TEMPLATE_HOME FUNCTION
  fresh_copy "$1"
  INNER_WRAPPER=(valgrind --tool=callgrind "--callgrind-out-file=$WORK/callgrind.out")
  run_subject tool
  INNER_WRAPPER=()
  callgrind_annotate --inclusive=yes --threshold=100 "$WORK/callgrind.out" 2>/dev/null |
    awk -v fn="$2" '
      function num(s) { gsub(/,/, "", s); return s + 0 }
      /PROGRAM TOTALS/ {total = num($1)}
      (index($0, ":" fn " [") || index($0, ":" fn "(")) && !part {part = num($1)}
      END {printf "%d %d\n", total, part}'
}
