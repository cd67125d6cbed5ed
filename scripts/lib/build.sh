# Sourced by the scripts that build the project: one way to configure and
# build it, so that every script builds the same way.
#
# configure_and_build [--source DIR] TYPE BUILD_DIR [CMAKE_ARG...] [-- TARGET...]
#   Configures BUILD_DIR for the CMake build type TYPE (Debug, Release, ...)
#   with the extra CMake arguments, and builds the targets given after "--"
#   (everything when none). The source is the project unless --source names
#   another CMake project. It says on standard error what it builds and
#   where its log is (BUILD_DIR/build.log), on a terminal also the build's
#   progress on one line; when a step fails it shows the end of that log and
#   returns non-zero. TANDRELS_BUILD_LOG=- shows the
#   output itself instead. TANDRELS_JOBS sets the parallel jobs (default:
#   the number of processors).
# Appends the build's output to LOG and shows, rewritten on one line of the
# terminal, the phase and CMake's "[ NN%] step" lines as they come.
build_progress() {  # build_progress LOG
  local line
  : >"$1"
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$1"
    if [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*) ]]; then
      printf '\r\033[Kbuild: %3s%% %.70s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&2
    elif [[ $line == "build: "* ]]; then
      printf '\r\033[K%s' "$line" >&2
    fi
  done
}

configure_and_build() {
  local source what=""
  source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ "${1:-}" = "--source" ]; then
    source="$2"
    what=" of $(basename "$source")"
    shift 2
  fi
  local type="$1" build="$2"
  shift 2
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    args+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  local jobs="${TANDRELS_JOBS:-$(nproc)}"
  local build_args=(--build "$build" -j"$jobs")
  [ ${#targets[@]} -gt 0 ] && build_args+=(--target "${targets[@]}")

  mkdir -p "$build"
  if [ "${TANDRELS_BUILD_LOG:-}" = "-" ]; then
    echo "build: $type build$what in $build" >&2
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE="$type" "${args[@]}" &&
      cmake "${build_args[@]}"
    return
  fi
  local log="$build/build.log"
  echo "build: $type build$what in $build (log: $log)" >&2
  if [ -t 2 ]; then
    # On a terminal, one line that follows the build: the step and how far.
    local -
    set -o pipefail
    if ! { echo "build: configuring" && cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE="$type" "${args[@]}" &&
      echo "build: compiling" && cmake "${build_args[@]}"; } 2>&1 | build_progress "$log"; then
      printf '\r\033[K' >&2
      echo "build: FAILED; the end of $log:" >&2
      tail -n 60 "$log" >&2
      return 1
    fi
    printf '\r\033[Kbuild: done\n' >&2
    return 0
  fi
  if ! { cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE="$type" "${args[@]}" &&
    cmake "${build_args[@]}"; } >"$log" 2>&1; then
    echo "build: FAILED; the end of $log:" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}
